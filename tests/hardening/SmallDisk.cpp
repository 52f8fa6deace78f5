/*
 * Mounts a size-limited tmpfs over a directory, hiding what was there until the destructor
 * detaches it, and uses up its blocks or inodes on demand.
 */
#include "SmallDisk.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(const std::string& dir, size_t bytes, size_t inodes)
	: fDir(dir), fMounted(false)
{
	std::error_code ignored;
	std::filesystem::create_directories(dir, ignored);
	std::string options =
		"size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
	fMounted = mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
	// The lazy detach succeeds even while some process still has files open on the disk, where a
	// plain unmount would fail with EBUSY.
	if (fMounted)
		umount2(fDir.c_str(), MNT_DETACH);
}

// Call only when Mounted() is true: the loops end only once the file system under fDir refuses a
// write.
void SmallDisk::FillBlocks() const
{
	int fd = open((fDir + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0)
		return;
	char block[4096] = {};
	while (write(fd, block, sizeof block) > 0) {
	}
	// The last partial block too.
	while (write(fd, block, 1) > 0) {
	}
	close(fd);
}

void SmallDisk::FillInodes() const
{
	for (int i = 0;; i++) {
		int fd = open((fDir + "/.inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
		if (fd < 0)
			break;
		// Closing each file at once keeps the descriptor limit from ending the loop before the
		// inodes run out.
		close(fd);
	}
}
