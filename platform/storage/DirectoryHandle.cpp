/*
 * Closes the owned directory descriptor and detects removal by a link count of zero.
 */
#include "DirectoryHandle.h"

#include <sys/stat.h>
#include <unistd.h>

namespace bekit {

DirectoryHandle::~DirectoryHandle()
{
	if (fFd >= 0)
		close(fFd);
}

bool DirectoryHandle::IsRemoved() const
{
	struct stat st;
	return fstat(fFd, &st) == 0 && st.st_nlink == 0;
}

}  // namespace bekit
