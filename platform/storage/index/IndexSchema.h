// The index database's schema (AttrIndex.h has the tables): making it in a new file and
// bringing an older one up to the current version.
//
//   version  what it lacks                                   on opening
//   0        everything (a new, empty file)                  the schema is made
//   1        inode and type in entries_by_value; intents,     upgraded to 4
//            stamps
//   2        intents, stamps                                 upgraded to 4
//   3        stamps.content (its stamps become stamps of     upgraded to 4
//            the attributes alone)
//   4        (current)                                       as it is
//   other    (not ours)                                      B_BAD_DATA
// A read-only database of version 1 to 3 stays as it is: it answers the same (version 1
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

private:
	// PRAGMA user_version and the number of schema objects; -1 for what could not be read.
	static int ReadState(sqlite3* database, int* version, int* objects);
};

}  // namespace bekit
