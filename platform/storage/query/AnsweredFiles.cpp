#include "AnsweredFiles.h"

#include <sys/stat.h>

#include "index/IndexRow.h"

namespace bekit {

bool AnsweredFiles::First(const IndexRow& row)
{
	if (row.inode == 0)
		return true;
	auto [known, inserted] = fByInode.try_emplace(row.inode, fPaths.size(), row.path.size());
	if (inserted) {
		fPaths.append(row.path);
		return true;
	}
	std::string firstPath(fPaths, known->second.first, known->second.second);
	if (firstPath == row.path)
		return true;
	struct stat first, now;
	return lstat(firstPath.c_str(), &first) != 0 || lstat(row.path.c_str(), &now) != 0
		|| first.st_dev != now.st_dev || first.st_ino != now.st_ino;
}

}  // namespace bekit
