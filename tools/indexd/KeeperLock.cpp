/*
 * Claims a data directory by write-locking single bytes of one file. Take checks the directory and
 * the file, locks the running byte, then publishes the descriptor in sMarkFd, through which the
 * static markers lock and unlock their own bytes until the destructor closes it. Stop needs no
 * lock object: it finds the holder's pid through KeeperLauncher, signals it and polls.
 */
#include "KeeperLock.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OS.h>

#include "index/IndexWriteMark.h"
#include "IndexDirectory.h"
#include "KeeperLauncher.h"

int KeeperLock::sMarkFd = -1;

KeeperLock::~KeeperLock()
{
	if (fFd >= 0) {
		// The mark is withdrawn before the close, so no later index write locks through a closed,
		// perhaps reused, descriptor.
		bekit::IndexWriteMark::Set(nullptr);
		sMarkFd = -1;
		close(fFd);
	}
}

status_t KeeperLock::Take(const std::string& dataDir, std::string* error)
{
	fDirectory = dataDir;
	fPath = bekit::KeeperLauncher::LockPath(dataDir);
	struct stat st;
	if (lstat(dataDir.c_str(), &st) != 0) {
		*error = dataDir + ": " + strerror(errno);
		return B_ENTRY_NOT_FOUND;
	}
	std::string why;
	if (bekit::IndexDirectory::CheckDirectory(st, geteuid(), dataDir, &why) != B_OK) {
		*error = why;
		return B_PERMISSION_DENIED;
	}
	if (std::string problem = bekit::KeeperLauncher::LockProblem(fPath); !problem.empty()) {
		*error = fPath + " is " + problem + ", not a lock file";
		return B_PERMISSION_DENIED;
	}
	fFd = open(fPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
	// Checked on the open descriptor, since the path may have come to name another file after
	// LockProblem looked.
	if (fFd < 0 || fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
		*error = fPath + ": " + (fFd < 0 ? strerror(errno) : "not a file of this user");
		return B_PERMISSION_DENIED;
	}
	struct flock lock = {};
	lock.l_type = F_WRLCK;
	lock.l_whence = SEEK_SET;
	lock.l_start = bekit::KeeperLauncher::kRunningByte;
	lock.l_len = 1;
	if (fcntl(fFd, F_OFD_SETLK, &lock) != 0) {
		close(fFd);
		fFd = -1;
		return B_BUSY;
	}
	// Written only with the lock held: a keeper turned away with B_BUSY leaves the holder's pid
	// intact.
	std::string pid = std::to_string(getpid()) + "\n";
	if (ftruncate(fFd, 0) == 0 && pwrite(fFd, pid.data(), pid.size(), 0) < 0) {
		// The pid is for people; the lock is what counts.
	}
	sMarkFd = fFd;
	bekit::IndexWriteMark::Set(&KeeperLock::MarkWriting);
	return B_OK;
}

namespace {

// Touches one byte without waiting; the running byte's lock on the same descriptor stays. Does
// nothing while fd is -1.
void Mark(int fd, off_t byte, bool held)
{
	struct flock lock = {};
	lock.l_type = held ? F_WRLCK : F_UNLCK;
	lock.l_whence = SEEK_SET;
	lock.l_start = byte;
	lock.l_len = 1;
	if (fd >= 0)
		fcntl(fd, F_OFD_SETLK, &lock);
}

}  // namespace

void KeeperLock::MarkWriting(bool writing)
{
	Mark(sMarkFd, bekit::KeeperLauncher::kWritingByte, writing);
}

void KeeperLock::MarkCatchingUp(bool catchingUp)
{
	Mark(sMarkFd, bekit::KeeperLauncher::kCatchingUpByte, catchingUp);
}

bool KeeperLock::Stop(const std::string& dataDir)
{
	std::string path = bekit::KeeperLauncher::LockPath(dataDir);
	pid_t holder = bekit::KeeperLauncher::Holder(path);
	for (int tries = 0; holder < 0 && tries < 200; tries++) {
		snooze(5000);
		holder = bekit::KeeperLauncher::Holder(path);
	}
	// Zero or a negative pid must not reach kill, which would signal a whole group of processes.
	if (holder <= 0)
		return false;
	kill(holder, SIGTERM);
	// The keeper finishes the change it is applying; then the lock goes with it.
	bigtime_t deadline = system_time() + 30000000;
	while (bekit::KeeperLauncher::Holder(path) == holder && system_time() < deadline)
		snooze(5000);
	return true;
}
