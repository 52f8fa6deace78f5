// An open directory, held by an O_PATH descriptor (see DirectoryHandles.h).
#pragma once

#include <SupportDefs.h>

namespace bekit {

class DirectoryHandle {
public:
	DirectoryHandle(int fd, ino_t inode) : fFd(fd), fInode(inode) {}
	~DirectoryHandle();
	DirectoryHandle(const DirectoryHandle&) = delete;
	DirectoryHandle& operator=(const DirectoryHandle&) = delete;

	int FD() const { return fFd; }
	ino_t Inode() const { return fInode; }
	// True when the directory has been removed (no name leads to it any more).
	bool IsRemoved() const;

private:
	int fFd;
	ino_t fInode;
};

}  // namespace bekit
