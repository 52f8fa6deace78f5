#include "KeeperLauncher.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SupportDefs.h>

#include "HostPaths.h"
#include "RuntimeDirectory.h"

extern char** environ;

namespace bekit {

bool KeeperLauncher::Disabled()
{
	const char* value = getenv("BEKIT_INDEXD");
	return value
		&& (strcmp(value, "off") == 0 || strcmp(value, "0") == 0 || strcmp(value, "no") == 0);
}

std::string KeeperLauncher::RuntimeDirectory()
{
	return bekit::RuntimeDirectory();
}

std::string KeeperLauncher::LockPath(const std::string& dataDir)
{
	return dataDir + "/" + kLockName;
}

std::string KeeperLauncher::LockProblem(const std::string& lockPath)
{
	struct stat st;
	if (lstat(lockPath.c_str(), &st) != 0)
		return "";
	if (S_ISLNK(st.st_mode))
		return "a symbolic link";
	if (S_ISDIR(st.st_mode))
		return "a directory";
	if (S_ISFIFO(st.st_mode))
		return "a FIFO";
	if (!S_ISREG(st.st_mode))
		return "not a regular file";
	if (st.st_uid != geteuid())
		return "a file of another user";
	return "";
}

namespace {

pid_t HolderOf(const std::string& lockPath, off_t byte)
{
	int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return 0;
	// An open file description lock: closing this descriptor cannot drop a lock of this
	// process's own (as it would a classic fcntl lock), and the holder writes its pid.
	struct flock lock = {};
	lock.l_type = F_WRLCK;
	lock.l_whence = SEEK_SET;
	lock.l_start = byte;
	lock.l_len = 1;
	pid_t holder = 0;
	if (fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
		char text[24] = {};
		holder = pread(fd, text, sizeof text - 1, 0) > 0 ? pid_t(atol(text)) : 0;
		if (holder <= 0)
			holder = -1;  // held, by a keeper still starting
	}
	close(fd);
	return holder;
}

}  // namespace

pid_t KeeperLauncher::Holder(const std::string& lockPath)
{
	return HolderOf(lockPath, kRunningByte);
}

pid_t KeeperLauncher::Writer(const std::string& lockPath)
{
	pid_t writer = HolderOf(lockPath, kWritingByte);
	return writer > 0 ? writer : 0;
}

pid_t KeeperLauncher::CatchingUp(const std::string& lockPath)
{
	pid_t keeper = HolderOf(lockPath, kCatchingUpByte);
	return keeper > 0 ? keeper : 0;
}

std::string KeeperLauncher::KeeperPath()
{
	char self[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
	if (length <= 0)
		return "";
	std::string dir(self, size_t(length));
	dir.erase(dir.rfind('/') + 1);
	std::string path = dir + "bekit-indexd";
	return access(path.c_str(), X_OK) == 0 ? path : "";
}

void KeeperLauncher::Ensure(const std::string& dataDir)
{
	if (Disabled())
		return;
	{
		// Once per process and directory: a keeper that refuses to run (a directory of
		// the wrong owner, say) is not started again at every open.
		static std::mutex lock;
		static std::set<std::string> asked;
		std::lock_guard<std::mutex> guard(lock);
		if (!asked.insert(dataDir).second)
			return;
	}
	std::string lockPath = LockPath(dataDir);
	if (std::string problem = LockProblem(lockPath); !problem.empty()) {
		fprintf(stderr,
			"bekit: %s is %s, not the index keeper's lock file; no keeper is"
			" started (remove it to let one run)\n",
			lockPath.c_str(), problem.c_str());
		return;
	}
	if (Holder(lockPath) != 0)
		return;
	std::string program = KeeperPath();
	if (program.empty())
		return;
	// Everything the children need is made before fork: between fork and exec only
	// async-signal-safe calls are allowed in a process that has threads.
	char* argv[] = {program.data(), nullptr};
	pid_t child = fork();
	if (child < 0)
		return;
	if (child == 0) {
		setsid();
		if (fork() != 0)
			_exit(0);
		int null = open("/dev/null", O_RDWR);
		if (null >= 0) {
			dup2(null, 0);
			dup2(null, 1);
			dup2(null, 2);
		}
		syscall(SYS_close_range, 3u, ~0u, 0u);
		execve(program.c_str(), argv, environ);
		_exit(127);
	}
	// The middle child ends at once; someone else's reaper may have taken it already.
	while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
	}
}

}  // namespace bekit
