// The files a query has answered, by the inode their rows name: a file reached by two
// paths (a bind mount inside the volume, a hard link) is answered once. Inodes repeat
// across file systems and a row's may be stale, so a repeated inode is settled by lstat of
// both paths.
#pragma once

#include <SupportDefs.h>

#include "InodePaths.h"

namespace bekit {

struct IndexRow;

class AnsweredFiles {
public:
	// Whether the row's file was not answered before under another path; notes it.
	bool First(const IndexRow& row);

private:
	// Compact: a map of strings cost a node, a string and their freeing per hit.
	InodePaths fByInode;
};

}  // namespace bekit
