// The volume table: which directory roots are volumes, in roster order.
//
// From $XDG_CONFIG_HOME/bekit/volumes when it exists: one root per line, "#" starts a
// comment, blank lines ignored, a missing or unreadable root skipped with a warning on
// standard error; a root named there always counts. Otherwise every file system of
// /proc/self/mountinfo mounted on a directory outside /proc, /sys, /dev and /run, pseudo
// file systems (proc, sysfs, cgroup, devpts, the automounter, ...) left out: disks,
// read-only images (squashfs, iso9660, erofs), tmpfs, FUSE and network file systems count.
// The one holding $HOME comes first.
// A volume's dev_t is a hash of its root path, its index database
// $XDG_DATA_HOME/bekit/<hex of a hash of the root>.db.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

struct VolumeInfo {
	dev_t device;
	std::string root;      // canonical host path, no trailing slash (except "/")
	std::string database;  // host path of the index database (it may not exist)
};

class VolumeTable {
public:
	// The table for the current environment; re-read when the environment or the table
	// file changes. Never null.
	static std::shared_ptr<const VolumeTable> Current();
	// The table this thread had from Current() last, while that holds as the read cache's
	// entries do (ReadCache.h) and the environment is the same; Current() otherwise. For
	// per-node calls (a ref's volume check, an attribute write's index) that would otherwise
	// stat the table file each time: they ask Current() when the volume they want is not in
	// it, so only a volume removed or nested within the last moments can go unseen there.
	// Walks, queries and volume calls use Current().
	static std::shared_ptr<const VolumeTable> Recent();

	const std::vector<VolumeInfo>& Volumes() const { return fVolumes; }
	const VolumeInfo* ByDevice(dev_t device) const;
	// The volume whose root is the longest prefix of the canonical `hostPath`.
	const VolumeInfo* ForPath(const std::string& hostPath) const;

private:
	void Load(const std::string& tableFile, const std::string& home, const std::string& dataDir);
	void Add(const std::string& root, const std::string& dataDir);

	std::vector<VolumeInfo> fVolumes;
};

}  // namespace bekit
