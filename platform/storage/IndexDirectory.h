// The directory of index databases ($XDG_DATA_HOME/bekit, see VolumeTable.h) and the
// databases in it, checked before SQLite opens one. A database holds the paths and tag
// values of a user's files, and whoever can write it decides what queries answer, so only
// the user's own, private files are used:
//   | what          | used when                                | created as |
//   |---------------|------------------------------------------|------------|
//   | the directory | a directory, not a link; owned by the    | 0700       |
//   |               | user; group and others may neither read  |            |
//   |               | nor write it                             |            |
//   | a database    | a regular file, not a link; owned by the | 0600       |
//   |               | user; group and others may neither read  |            |
//   |               | nor write it                             |            |
// Anything else is refused before a byte is read or written, with a warning on standard
// error that names the file (once per process for each refusal). Directories above the
// index directory are the user's own business and are not looked at. With the directory
// closed to others, nobody else can plant or swap a name in it afterwards.
//
// Threads: every call may be made from any thread.
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

#include <string>
#include <sys/stat.h>

namespace bekit {

class IndexDirectory {
public:
	// Checks the directory that holds `database` and the database, creating the missing
	// ones when `create` is set. B_OK with `st` describing the database file;
	// B_ENTRY_NOT_FOUND when there is none (and `create` is not set); B_PERMISSION_DENIED
	// for a refusal; B_BAD_DATA for a database name that is not a regular file; otherwise
	// the status of the failing call. `error`, when given, gets the sentence warned about.
	static status_t Prepare(const std::string& database, bool create, struct stat* st,
		std::string* error = nullptr);

	// The rules of the table above, for what `st` describes (taken without following a
	// link) at `path`: B_OK, or B_PERMISSION_DENIED with the reason.
	static status_t CheckDirectory(const struct stat& st, uid_t uid, const std::string& path,
		std::string* error);
	static status_t CheckDatabase(const struct stat& st, uid_t uid, const std::string& path,
		std::string* error);
};

}  // namespace bekit
