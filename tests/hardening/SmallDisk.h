// A small tmpfs mounted on a directory for one test, so a full disk or a file system
// without free inodes can be produced for real. Mounting needs privileges; where it is
// refused, Mounted() is false and the test skips.
#pragma once

#include <string>

class SmallDisk {
public:
	// Mounts a tmpfs of `bytes` with at most `inodes` inodes on `dir` (created if missing).
	SmallDisk(const std::string& dir, size_t bytes, size_t inodes);
	~SmallDisk();
	SmallDisk(const SmallDisk&) = delete;
	SmallDisk& operator=(const SmallDisk&) = delete;

	bool Mounted() const { return fMounted; }
	// Fills every free block with one file (kept on the disk); free inodes stay.
	void FillBlocks() const;
	// Uses up every free inode with empty files; free blocks stay.
	void FillInodes() const;

private:
	std::string fDir;
	bool fMounted;
};
