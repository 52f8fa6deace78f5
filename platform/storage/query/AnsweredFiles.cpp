/*
 * Tells whether a row's file is new to the query, looking at the disk only when two paths share an
 * inode.
 */
#include "AnsweredFiles.h"

#include <string>
#include <sys/stat.h>

#include "index/IndexRow.h"

namespace bekit {

bool AnsweredFiles::First(const IndexRow& row)
{
	if (row.inode == 0)
		return true;
	std::string_view known;
	if (fByInode.Insert(row.inode, row.path, &known) || known == row.path)
		return true;
	struct stat first, now;
	// A path that cannot be examined proves nothing, so the row counts as new.
	return lstat(std::string(known).c_str(), &first) != 0 || lstat(row.path.c_str(), &now) != 0
		|| first.st_dev != now.st_dev || first.st_ino != now.st_ino;
}

}  // namespace bekit
