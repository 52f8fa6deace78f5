// Changes that must reach the attribute index in the same step: attribute writes and
// removals, and removal or renaming of entries. When the index cannot follow, the change
// is undone and its status answered.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace bekit {

class IndexSync {
public:
	// `path` is the node's canonical host path; `fd` its descriptor or -1. `inodeCache`,
	// when given, keeps the node's inode for the next write through the same descriptor
	// (0: not known yet). Inside an index transaction this process holds open
	// (AttrIndex::Begin), writes from several threads may overlap and their index rows go in
	// later (AttrIndex::PutLater): a row that fails then fails the transaction's Commit, and
	// the one who opened it writes its files again.
	static status_t WriteAttr(const std::string& path, int fd, const char* name, type_code type,
		const std::string& value, int64* inodeCache = nullptr, uint64* verdict = nullptr);
	// `verdict`: the node's record of whether its descriptor takes attributes (AttrStore.h).
	static status_t RemoveAttr(const std::string& path, int fd, const char* name,
		uint64* verdict = nullptr);
	static status_t RemoveEntry(const std::string& path);
	static status_t RenameEntry(const std::string& from, const std::string& to, bool clobber);
};

}  // namespace bekit
