// The process's open connection to each index database, by the database's path.
//
// A connection stays valid while its file is the one at the path. The descriptor kept
// with it holds the file's inode, so that its number cannot be reused by a replacement
// while it is cached: the path showing the same device and inode is the same file. Inside
// a transaction of this process the connection is where its writes belong, so it is not
// checked against the path again (one stat per attribute write saved). A link planted at
// the path is never taken for the cached file.
//
// Threads: any; one lock guards the cache, held while a new connection is opened so that
// a process opens each database once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <SupportDefs.h>

namespace bekit {

class AttrIndex;

class ConnectionCache {
public:
	// Makes and initialises a new connection to the database at the path.
	using Opener = std::function<status_t(std::shared_ptr<AttrIndex>* opened)>;

	// The cached connection for `path`, or a new one from `open` (then `fresh`) once the
	// index directory is in order (IndexDirectory::Prepare, with `create`).
	static status_t Find(const std::string& path, bool create, const Opener& open,
		std::shared_ptr<AttrIndex>* index, bool* fresh);
	// Closes the cached connections that nobody holds and that have no transaction open.
	static void CloseUnused();
};

}  // namespace bekit
