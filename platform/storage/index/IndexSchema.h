// The index database's schema (AttrIndex.h has the tables): making it in a new file and
// bringing an older one up to the current version.
//
//   version  what it lacks                                   on opening
//   0        everything (a new, empty file)                  the schema is made
//   1        inode and type in entries_by_value; intents,     upgraded to 3
//            stamps
//   2        intents, stamps                                 upgraded to 3
//   3        (current)                                       as it is
//   newer    (made by a newer build)                         B_UNSUPPORTED, left as it is
//   other    (not ours, or damaged: a table missing)         B_BAD_DATA
// A read-only database of version 1 or 2 stays as it is: it answers the same (version 1
// only slower), and keeps no intents or stamps, which need writing anyway.
//
// Threads: called once per connection, before the connection is shared.
#pragma once

#include <SupportDefs.h>

struct sqlite3;

namespace bekit {

class IndexSchema {
public:
	// Proves the file is an index database (reading its schema) and makes or upgrades
	// the schema as above. Another process may be doing the same to the same file.
	static status_t Ensure(sqlite3* database);
	// Whether the file's schema version is newer than this build knows (read only).
	static bool Newer(sqlite3* database);

private:
	// PRAGMA user_version and the number of schema objects; -1 for what could not be read.
	static int ReadState(sqlite3* database, int* version, int* objects);
};

}  // namespace bekit
