/*
 * Settles the path's one resolved spelling and whether it exists, then leaves the walk to a
 * ReindexWalker.
 */
#include "Reindex.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include <Errors.h>

#include "HostPaths.h"
#include "ReindexWalker.h"

namespace bekit {

status_t Reindex(const char* path, bool recursive, ReindexStats* stats,
	const std::function<void(const char* path, status_t status)>& onError, bool force)
{
	if (!path || !path[0])
		return B_BAD_VALUE;
	std::string host = HostPathFor(path, true);
	char resolved[PATH_MAX];
	// realpath fails on a path that is gone, whose rows must still be found by name.
	std::string top =
		realpath(host.c_str(), resolved) ? std::string(resolved) : CanonicalEntryPath(host);
	struct stat st;
	bool exists = lstat(top.c_str(), &st) == 0;
	ReindexWalker walker(top, recursive, force, stats, onError);
	// A missing top still runs: its rows are dropped, then B_ENTRY_NOT_FOUND unless something
	// failed first.
	return walker.Run(exists, exists && S_ISDIR(st.st_mode));
}

}  // namespace bekit
