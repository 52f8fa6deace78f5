#include "DirectoryReach.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "DirectoryHandles.h"
#include "ReadCache.h"

namespace bekit {

namespace {

const size_t kMaxDirectories = 1 << 16;

// File systems whose directories count their subdirectories in their link count (2 for
// none); others may report any count, as btrfs (always 1) and many FUSE file systems do.
bool CountsSubdirectories(const char* dir)
{
	struct statfs fs;
	if (statfs(dir, &fs) != 0)
		return false;
	switch (static_cast<unsigned long>(fs.f_type)) {
		case 0xEF53:      // ext2, ext3, ext4 (past 65,000 subdirectories the count is 1)
		case 0x58465342:  // XFS
		case 0x01021994:  // tmpfs
			return true;
		default: return false;
	}
}

}  // namespace

std::optional<ino_t> DirectoryReach::Reach(dev_t device, const std::string& dir, bool forDescriptor)
{
	// Runs of candidates share a directory: no lookup in the map for those.
	if (fLastKnown && fLastDirectory == dir)
		return fLastKnown->inode;
	auto known = fDirectories.find(dir);
	if (known == fDirectories.end()) {
		if (fDirectories.size() >= kMaxDirectories) {
			fDirectories.clear();
			fLastKnown = nullptr;
		}
		std::shared_ptr<const DirectoryHandle> handle;
		Known entry;
		struct stat st;
		if (!forDescriptor && DirectoryHandles::Default().Capacity() == 0) {
			if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
				entry.inode = st.st_ino;
				NoteLeaves(dir, st, &entry);
			}
		} else {
			handle = DirectoryHandles::Default().Open(device, dir);
			if (handle) {
				entry.inode = handle->Inode();
				if (fstat(handle->FD(), &st) == 0)
					NoteLeaves(dir, st, &entry);
			} else if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
				// No handle (no descriptor left, say): its hits are read by path.
				entry.inode = st.st_ino;
				NoteLeaves(dir, st, &entry);
			}
		}
		fLastKnown = &fDirectories.emplace(dir, entry).first->second;
		fLastDirectory = dir;
		fLastHandle = handle;
		return entry.inode;
	}
	fLastDirectory = dir;
	fLastKnown = &known->second;
	fLastHandle = known->second.inode
		? DirectoryHandles::Default().Find(device, *known->second.inode, dir)
		: nullptr;
	return known->second.inode;
}

// Notes, from the directory's link count, whether it holds directories, where its file system
// keeps that count.
void DirectoryReach::NoteLeaves(const std::string& dir, const struct stat& st, Known* known)
{
	if (!fCountsSubdirectories || fCountsSubdirectories->first != st.st_dev)
		fCountsSubdirectories = std::make_pair(st.st_dev, CountsSubdirectories(dir.c_str()));
	known->leavesOnly = fCountsSubdirectories->second && st.st_nlink == 2;
	known->checked = system_time();
}

bool DirectoryReach::LeavesOnly(const std::string& dir, bigtime_t at)
{
	if (!fLastKnown || !fLastKnown->inode)
		return false;
	if (at - fLastKnown->checked > ReadCache::kMaxAge) {
		struct stat st;
		fLastKnown->leavesOnly = false;
		if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == *fLastKnown->inode)
			NoteLeaves(dir, st, fLastKnown);
	}
	return fLastKnown->leavesOnly;
}

// The descriptor then goes with the hit to the node that opens it next (ReadCache.h). What
// does not open so (a link, an unreadable or vanished file) is read by path, as the index
// knows it.
int DirectoryReach::Open(dev_t device, const std::string& dir, const std::string& leaf,
	const std::string& path, bool wanted)
{
	const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
	if (!wanted)
		return -1;
	if (!fLastHandle)
		return open(path.c_str(), flags);
	int fd = openat(fLastHandle->FD(), leaf.c_str(), flags);
	if (fd < 0 && errno == ENOENT && fLastHandle->IsRemoved()) {
		DirectoryHandles::Default().Forget(device, dir, fLastHandle.get());
		fLastHandle.reset();
	}
	return fd;
}

}  // namespace bekit
