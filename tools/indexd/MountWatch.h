// MountWatch: tells when the kernel's mount table changed (a mount or an unmount anywhere in
// the keeper's mount namespace), through /proc/self/mountinfo, which polls as ready
// (POLLPRI) once after each change: the poll takes it in. A mount over a watched directory
// reports nothing on the directory's watch, so on a change the keeper compares, for each
// tree, the mounts that bear on it (on the tree's top or above it, or below it) with what
// they were, and withdraws its voucher and catches the tree up when they differ. Mounts
// elsewhere (other programs' bind mounts, removable media) cost one read of the table.
//
// Thread contract: the keeper's loop alone.
#pragma once

#include <string>
#include <vector>

class MountWatch {
public:
	MountWatch();
	~MountWatch();
	MountWatch(const MountWatch&) = delete;
	MountWatch& operator=(const MountWatch&) = delete;

	// -1 when the table cannot be watched (then nothing is vouched for). A poll of the
	// caller's that reports it ready (POLLPRI) has taken the change in, as Changed does.
	int Fd() const { return fFd; }
	// Whether the table changed since the last check; does not wait.
	bool Changed();
	// The mounts that bear on the tree at `top` now: mount id and mount point of each,
	// sorted. Compared, not interpreted; empty when the table cannot be read.
	std::vector<std::string> Bearing(const std::string& top) const;

private:
	int fFd = -1;
};
