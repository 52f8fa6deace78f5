// Whether a volume's file system is at its root now. A volume whose root is unmounted,
// replaced by another file system, emptied or recreated empty is *offline*: its index,
// rows, stamps and kept attributes stay as they are, queries on it find nothing, and no
// walk or repair reads its absence as files removed. It is online again as soon as the
// same file system is back.
//
// The index records the identity of the file system it was made on (its type and file
// system id as statfs(2) answers them, the device number where the id is zero). The
// volume is online when
//   - its root is a directory of a file system with that identity (the first writer's
//     look at an index that has none records it; readers judge such an index by the
//     rest of this rule), and is not empty while the index holds rows: a mount point left
//     behind is empty, and so is a root recreated by `mkdir`; or
//   - its root's file system has another identity (FUSE and tmpfs get new device numbers
//     at each mount) but the files the stamps describe are there with their size and
//     modification time: then the new identity is recorded.
// An index without rows is always online (there is nothing to lose).
//
// The answer is kept for a second per volume, so that a sweep of many queries looks once.
// Every volume whose identity was recorded is remembered in $XDG_DATA_HOME/bekit/known,
// one root per line, so that a mounted volume that has been unmounted stays in the volume
// table (VolumeTable.h) as an offline volume rather than vanishing.
//
// Threads: any.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

struct VolumeInfo;

class VolumePresence {
public:
	// `writer`: the caller writes to the index anyway (a walk, an attribute write), so
	// it may record what it finds; a reader never writes for this.
	static bool Online(const VolumeInfo& volume, bool writer = false);
	// The identity of the file system at `root` ("" when it is not a directory).
	static std::string Identity(const std::string& root);
	// The roots remembered in the known file of `dataDir` ($XDG_DATA_HOME).
	static std::vector<std::string> KnownRoots(const std::string& dataDir);
	// Forgets the cached answers (after a change of the mount table).
	static void Forget();
};

}  // namespace bekit
