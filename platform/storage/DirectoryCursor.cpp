/*
 * Walks a directory tree by descriptor, one level at a time. Open sets the top, List and Stat look
 * at the current directory, and Enter and Leave move down and up while fLeft records the way back.
 * A failed Enter leaves the cursor where it was, but a Leave that cannot find the parent closes
 * everything.
 */
#include "DirectoryCursor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <Errors.h>

#include "HostPaths.h"

namespace bekit {

namespace {

const int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

DirectoryCursor::~DirectoryCursor()
{
	Close();
}

void DirectoryCursor::Close()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	for (const Above& above : fLeft) {
		if (above.fd >= 0)
			close(above.fd);
	}
	fLeft.clear();
	fKnown = false;
}

bool DirectoryCursor::PathFits(const std::string& path)
{
	// PATH_MAX includes the terminating null, so a path of exactly that many characters is already
	// too long.
	return path.size() < PATH_MAX;
}

status_t DirectoryCursor::Open(const std::string& path)
{
	Close();
	fFd = open(path.c_str(), kDirectoryFlags);
	fListed = false;
	return fFd >= 0 ? B_OK : StatusFromErrno(errno);
}

status_t DirectoryCursor::List(std::vector<Entry>* entries)
{
	entries->clear();
	if (fFd < 0)
		return B_ENTRY_NOT_FOUND;
	// Read straight from the cursor's own descriptor: a directory stream of its own would
	// cost an open, a stat, a flags query and a close per directory.
	if (fListed && lseek(fFd, 0, SEEK_SET) != 0)
		return StatusFromErrno(errno);
	// Set before reading, so that a listing that fails halfway also makes the next one seek back
	// to the start.
	fListed = true;
	alignas(struct dirent64) char buffer[32768];
	for (;;) {
		ssize_t length = getdents64(fFd, buffer, sizeof buffer);
		if (length < 0) {
			status_t status = StatusFromErrno(errno);
			entries->clear();
			return status;
		}
		if (length == 0)
			break;
		for (ssize_t offset = 0; offset < length;) {
			const struct dirent64* d = reinterpret_cast<const struct dirent64*>(buffer + offset);
			// Records vary in length; d_reclen is the only way to the next one.
			offset += d->d_reclen;
			const char* name = d->d_name;
			if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
				continue;
			entries->push_back(Entry{name, ino_t(d->d_ino), d->d_type});
		}
	}
	std::sort(entries->begin(), entries->end(),
		[](const Entry& a, const Entry& b) { return a.name < b.name; });
	return B_OK;
}

status_t DirectoryCursor::Stat(const std::string& name, struct stat* st, bool follow) const
{
	if (fFd < 0)
		return B_ENTRY_NOT_FOUND;
	return fstatat(fFd, name.c_str(), st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0
		? B_OK
		: StatusFromErrno(errno);
}

status_t DirectoryCursor::Enter(const std::string& name)
{
	if (fFd < 0)
		return B_ENTRY_NOT_FOUND;
	// The identity is measured once, on the first Enter from a directory. Leave restores it, so
	// entering its further children costs no fstat.
	if (!fKnown) {
		struct stat here;
		if (fstat(fFd, &here) != 0)
			return StatusFromErrno(errno);
		fHere = {here.st_dev, here.st_ino};
		fKnown = true;
	}
	int child = openat(fFd, name.c_str(), kDirectoryFlags | O_NOFOLLOW);
	if (child < 0)
		return StatusFromErrno(errno);
	int held = -1;
	// With kHeldParents at 32, the first 32 directories left stay open; the 33rd Enter closes the
	// one it leaves and records -1.
	if (fLeft.size() < kHeldParents)
		held = fFd;
	else
		close(fFd);
	fLeft.push_back(Above{fHere.first, fHere.second, held});
	fFd = child;
	fListed = false;
	fKnown = false;
	return B_OK;
}

status_t DirectoryCursor::Leave()
{
	if (fFd < 0 || fLeft.empty())
		return B_ENTRY_NOT_FOUND;
	Above above = fLeft.back();
	int parent = above.fd;
	status_t status = B_OK;
	// ".." is resolved from the child, so the parent must be opened before fFd is closed below.
	// Device and inode are compared together, as inode numbers repeat across file systems.
	if (parent < 0) {
		parent = openat(fFd, "..", kDirectoryFlags);
		status = parent >= 0 ? B_OK : StatusFromErrno(errno);
		struct stat st;
		if (status == B_OK
			&& (fstat(parent, &st) != 0
				|| std::make_pair(st.st_dev, st.st_ino)
					!= std::make_pair(above.device, above.inode)))
			status = B_ENTRY_NOT_FOUND;
	}
	close(fFd);
	fFd = -1;
	fLeft.pop_back();
	if (status != B_OK) {
		// `parent` may be open yet the wrong directory; it belongs to neither fFd nor fLeft at
		// this point, so Close would miss it.
		if (parent >= 0)
			close(parent);
		Close();
		return status;
	}
	fFd = parent;
	// A held parent has been read from; one found again is at its beginning.
	fListed = above.fd >= 0;
	fHere = {above.device, above.inode};
	fKnown = true;
	return B_OK;
}

}  // namespace bekit
