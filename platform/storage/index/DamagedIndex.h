// An index database found damaged (garbage in a page, a table gone, not a database at all)
// is never written over and never trusted: it is set aside, kept for inspection, and a new
// one is made in its place and filled from the files.
//
//   found at opening      (the schema cannot be read, or a table is missing) the opening
//                         sets it aside at once
//   found by a statement  (SQLite answers "malformed" mid-run) the process says so once,
//                         naming the file, and leaves a mark beside it (NAME.damaged):
//                         the next opening, by any kit program, sets it aside
//   set aside             renamed NAME.damaged-YYYYMMDD-HHMMSS (its journal files with
//                         it), under an exclusive lock of the directory so that two
//                         programs meeting it at once set it aside once; the index
//                         definitions that can still be read from it are made again in
//                         the new file, which gets an intent covering the whole volume:
//                         the repair of intents (AttrIndex.h) reads every file into it
// A database made by a newer build (a schema version this one does not know) is not
// damage: it is named and left as it is, and the index answers B_UNSUPPORTED.
//
// Threads: any; the mark and the renaming are the file system's.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

struct IndexDescription;

class DamagedIndex {
public:
	// Leaves the mark beside `database`, saying why on standard error (once per process).
	static void Note(const std::string& database, const std::string& reason);
	static bool Marked(const std::string& database);

	// Sets `database` aside unless someone did since it was found damaged (then B_OK too,
	// with `aside` empty). The definitions it still holds go to `indexes`.
	static status_t SetAside(const std::string& database, std::vector<IndexDescription>* indexes,
		std::string* aside);

	// Says once per process that `database` was made by a newer build.
	static void Newer(const std::string& database);
};

}  // namespace bekit
