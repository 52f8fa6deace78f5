// Bringing attributes written by other programs (e.g. setfattr) into the indexes.
#pragma once

#include <functional>

#include <SupportDefs.h>

namespace bekit {

struct ReindexStats {
	int64 files = 0;    // files looked at
	int64 entries = 0;  // index entries written
	int64 dropped = 0;  // entries removed because their file or attribute is gone
	int64 skipped = 0;  // files passed over because their stamp still matches
};

// Reads the on-disk attributes of `path` and, for a directory, of its entries (with
// `recursive`, of everything below it; symbolic links are not followed) into the indexes
// of their volumes, and drops the index entries of those files whose file or attribute no
// longer exists. `onError` hears every file that
// could not be read (path, status), and with B_NAME_TOO_LONG every file whose path is
// longer than the system takes (the walk reaches it; its rows could not be found again);
// the walk goes on. Answers the first failure that
// concerns `path` itself or an index database, else B_OK.
// A file whose stamp (see FileStamp.h) still matches its lstat is not opened: its rows are
// right. Each file read gets a new stamp with its rows. `force` reads every file.
// The walk is announced by an intent in each index it writes (see AttrIndex.h), so a walk
// that is killed is finished by the next opening of that index.
status_t Reindex(const char* path, bool recursive, ReindexStats* stats = nullptr,
	const std::function<void(const char* path, status_t status)>& onError = {}, bool force = false);

}  // namespace bekit
