/*
 * Runs a function or a program under another uid and reports how it ended. The constructor hands
 * the directory over; Call and Run then fork, and in the child Become switches groups, ids,
 * directory and environment before the work starts. StatusOf reduces the child's end to one number
 * for both. HomeBase finds a place for such directories, using the same walk up the path as
 * Reaches.
 */
#include "Unprivileged.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace {

int StatusOf(pid_t child)
{
	int status = 0;
	while (waitpid(child, &status, 0) < 0) {
		if (errno != EINTR)
			return -1;
	}
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	// A child ended by SIGKILL (9) gives 137.
	return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Whether a user other than the owner may pass through every directory from / to path.
bool OpenToOthers(std::filesystem::path path)
{
	// The walk starts with path itself, so a program file needs the execute bit for others too. A
	// relative path ends at the empty path, where stat fails, and counts as closed.
	for (;; path = path.parent_path()) {
		struct stat st;
		if (stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
			return false;
		if (path == path.root_path() || path.empty())
			return true;
	}
}

// A directory of our own below base, kept between runs, whose files take user attributes.
std::string UsableBelow(const std::string& base)
{
	std::string dir = base + "/bekit-test-homes";
	// May fail because an earlier run left the directory; the checks below decide.
	mkdir(dir.c_str(), 0755);
	struct stat st;
	// Not one planted by another user; opened up whatever the umask made of it.
	if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()
		|| chmod(dir.c_str(), 0755) != 0 || !OpenToOthers(dir))
		return std::string();
	std::string probe = dir + "/.probe-XXXXXX";
	int fd = mkstemp(probe.data());
	if (fd < 0)
		return std::string();
	// Support depends on the file system, so it is tried on a real file.
	bool attributes = fsetxattr(fd, "user.probe", "1", 1, 0) == 0;
	close(fd);
	unlink(probe.c_str());
	return attributes ? dir : std::string();
}

}  // namespace

bool Unprivileged::Needed()
{
	return geteuid() == 0;
}

uid_t Unprivileged::ThrowawayId()
{
	// Below 65536: a container's user namespace often maps no more than that.
	for (uid_t id = 61000; id > 1000; id--) {
		if (getpwuid(id) == nullptr && getgrgid(id) == nullptr)
			return id;
	}
	return 65534;
}

Unprivileged::Environment Unprivileged::Current()
{
	Environment env;
	for (char** e = environ; *e != nullptr; e++)
		env.emplace_back(*e);
	return env;
}

bool Unprivileged::Reaches(const std::string& path)
{
	return OpenToOthers(path);
}

std::string Unprivileged::HomeBase()
{
	std::string build = std::filesystem::current_path().string() + "/tmp-homes";
	// Tests the parent, since the directory itself may not exist yet.
	if (OpenToOthers(std::filesystem::current_path())) {
		std::error_code ignored;
		std::filesystem::create_directories(build, ignored);
		chmod(build.c_str(), 0755);
		return build;
	}
	const char* tmpdir = getenv("TMPDIR");
	for (const char* base : {tmpdir, "/tmp", "/var/tmp"}) {
		if (base == nullptr || base[0] != '/')
			continue;
		std::string dir = UsableBelow(base);
		if (!dir.empty())
			return dir;
	}
	return build;
}

Unprivileged::Unprivileged(const std::string& directory, uid_t id) : fDirectory(directory), fId(id)
{
	std::error_code ignored;
	// lchown changes a symbolic link itself, so a target outside the directory keeps its owner.
	lchown(directory.c_str(), id, id);
	for (auto it = std::filesystem::recursive_directory_iterator(directory, ignored);
		 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
		lchown(it->path().c_str(), id, id);
}

void Unprivileged::Become(const Environment& env) const
{
	// Root's supplementary groups would still open group-readable files: dropped first.
	if (setgroups(0, nullptr) != 0 || setgid(fId) != 0 || setuid(fId) != 0 || geteuid() != fId
		|| chdir(fDirectory.c_str()) != 0)
		_exit(kCannotStart);
	clearenv();
	// putenv keeps the pointer it is given, so each entry needs a copy that outlives the loop.
	for (const std::string& entry : env)
		putenv(strdup(entry.c_str()));
}

int Unprivileged::Call(const std::function<int()>& fn, const Environment& env) const
{
	// Text still buffered here would be copied into the child and written twice.
	fflush(nullptr);
	pid_t child = fork();
	if (child < 0)
		return -1;
	if (child == 0) {
		Become(env);
		int result = fn();
		fflush(nullptr);
		// _exit skips the exit handlers and static destructors inherited from the parent. Only the
		// low eight bits are kept: -1 arrives as 255.
		_exit(result & 0xff);
	}
	return StatusOf(child);
}

Unprivileged::Output Unprivileged::Run(const std::vector<std::string>& argv,
	const Environment& env) const
{
	Output output;
	int pipe[2];
	// Close-on-exec keeps the pipe's own descriptors out of the program; the copies made by dup2
	// lack the flag and stay open.
	if (argv.empty() || ::pipe2(pipe, O_CLOEXEC) != 0)
		return output;
	fflush(nullptr);
	pid_t child = fork();
	if (child < 0) {
		close(pipe[0]);
		close(pipe[1]);
		return output;
	}
	if (child == 0) {
		dup2(pipe[1], STDOUT_FILENO);
		dup2(pipe[1], STDERR_FILENO);
		Become(env);
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		// Become has already replaced the environment, so PATH comes from env.
		execvp(args[0], args.data());
		_exit(127);
	}
	// With this write end open, read would never report the end of the output.
	close(pipe[1]);
	char buffer[4096];
	for (;;) {
		ssize_t got = read(pipe[0], buffer, sizeof buffer);
		if (got > 0)
			output.text.append(buffer, size_t(got));
		else if (got == 0 || errno != EINTR)
			break;
	}
	close(pipe[0]);
	// Waited for only after reading, since a child facing a full pipe would block and never end.
	output.status = StatusOf(child);
	return output;
}
