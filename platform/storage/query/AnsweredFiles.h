// The files a query has answered, by the inode their rows name: a file reached by two
// paths (a bind mount inside the volume, a hard link) is answered once. Inodes repeat
// across file systems and a row's may be stale, so a repeated inode is settled by lstat of
// both paths.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include <SupportDefs.h>

namespace bekit {

struct IndexRow;

class AnsweredFiles {
public:
	// Whether the row's file was not answered before under another path; notes it.
	bool First(const IndexRow& row);

private:
	// Each path's offset and length in fPaths, one buffer for all of them: a hit costs no
	// allocation of its own for its path (a collection meets them by the hundred thousand).
	std::unordered_map<int64, std::pair<size_t, size_t>> fByInode;
	std::string fPaths;
};

}  // namespace bekit
