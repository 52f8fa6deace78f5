// The files a query has answered, by the inode their rows name: a file reached by two
// paths (a bind mount inside the volume, a hard link) is answered once. Inodes repeat
// across file systems and a row's may be stale, so a repeated inode is settled by lstat of
// both paths.
#pragma once

#include <string>
#include <unordered_map>

#include <SupportDefs.h>

namespace bekit {

struct IndexRow;

class AnsweredFiles {
public:
	// Whether the row's file was not answered before under another path; notes it.
	bool First(const IndexRow& row);

private:
	std::unordered_map<int64, std::string> fByInode;
};

}  // namespace bekit
