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
	if (fFd >= 0)
		close(fFd);
}

bool DirectoryCursor::PathFits(const std::string& path)
{
	return path.size() < PATH_MAX;
}

status_t DirectoryCursor::Open(const std::string& path)
{
	if (fFd >= 0)
		close(fFd);
	fLeft.clear();
	fFd = open(path.c_str(), kDirectoryFlags);
	return fFd >= 0 ? B_OK : StatusFromErrno(errno);
}

status_t DirectoryCursor::List(std::vector<Entry>* entries) const
{
	entries->clear();
	// A duplicate, so that closing the stream leaves the cursor's own descriptor open and
	// the next listing starts at the beginning again.
	int fd = fFd >= 0 ? openat(fFd, ".", kDirectoryFlags) : -1;
	DIR* stream = fd >= 0 ? fdopendir(fd) : nullptr;
	if (!stream) {
		status_t status = fFd >= 0 ? StatusFromErrno(errno) : B_ENTRY_NOT_FOUND;
		if (fd >= 0)
			close(fd);
		return status;
	}
	while (struct dirent* d = readdir(stream)) {
		if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0)
			entries->push_back(Entry{d->d_name, d->d_ino, d->d_type});
	}
	closedir(stream);
	std::sort(entries->begin(), entries->end(),
		[](const Entry& a, const Entry& b) { return a.name < b.name; });
	return B_OK;
}

status_t DirectoryCursor::Stat(const std::string& name, struct stat* st, bool follow) const
{
	if (fFd < 0)
		return B_ENTRY_NOT_FOUND;
	return fstatat(fFd, name.c_str(), st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? B_OK
		: StatusFromErrno(errno);
}

status_t DirectoryCursor::Enter(const std::string& name)
{
	struct stat here;
	if (fFd < 0)
		return B_ENTRY_NOT_FOUND;
	if (fstat(fFd, &here) != 0)
		return StatusFromErrno(errno);
	int child = openat(fFd, name.c_str(), kDirectoryFlags | O_NOFOLLOW);
	if (child < 0)
		return StatusFromErrno(errno);
	close(fFd);
	fFd = child;
	fLeft.emplace_back(here.st_dev, here.st_ino);
	return B_OK;
}

status_t DirectoryCursor::Leave()
{
	if (fFd < 0 || fLeft.empty())
		return B_ENTRY_NOT_FOUND;
	int parent = openat(fFd, "..", kDirectoryFlags);
	status_t status = parent >= 0 ? B_OK : StatusFromErrno(errno);
	struct stat st;
	if (status == B_OK && (fstat(parent, &st) != 0
			|| std::make_pair(st.st_dev, st.st_ino) != fLeft.back()))
		status = B_ENTRY_NOT_FOUND;
	close(fFd);
	fFd = -1;
	if (status != B_OK) {
		if (parent >= 0)
			close(parent);
		fLeft.clear();
		return status;
	}
	fFd = parent;
	fLeft.pop_back();
	return B_OK;
}

}  // namespace bekit
