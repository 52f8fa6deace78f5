#include "IndexSchema.h"

#include <sqlite3.h>

#include <Errors.h>

#include "StatementCache.h"

namespace bekit {

namespace {

// The tables version 3 brought, the same in a new file and in an upgraded one.
#define BEKIT_INDEX_TABLES_OF_3                                                                    \
	"CREATE TABLE IF NOT EXISTS intents(id INTEGER PRIMARY KEY, owner BLOB NOT NULL,"              \
	" path BLOB NOT NULL, tree INTEGER NOT NULL);"                                                 \
	"CREATE TABLE IF NOT EXISTS stamps(path BLOB PRIMARY KEY, inode INTEGER NOT NULL,"             \
	" size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"                      \
	" taken INTEGER NOT NULL, tagged INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"

const char kSchema[] =
	"CREATE TABLE IF NOT EXISTS indexes(name BLOB PRIMARY KEY, type INTEGER NOT NULL,"
	" flags INTEGER NOT NULL, created INTEGER NOT NULL, modified INTEGER NOT NULL) WITHOUT ROWID;"
	"CREATE TABLE IF NOT EXISTS entries(attr BLOB NOT NULL, path BLOB NOT NULL,"
	" inode INTEGER NOT NULL, type INTEGER NOT NULL, value BLOB NOT NULL,"
	" PRIMARY KEY (path, attr)) WITHOUT ROWID;"
	"CREATE INDEX IF NOT EXISTS entries_by_value ON entries(attr, value, path, inode, "
	"type);" BEKIT_INDEX_TABLES_OF_3 "PRAGMA user_version = 3;";

// Version 1 had entries_by_value without inode and type, so each candidate cost a second
// lookup in the table.
const char kUpgradeFrom1[] =
	"DROP INDEX IF EXISTS entries_by_value;"
	"CREATE INDEX entries_by_value ON entries(attr, value, path, inode, type);"
	"PRAGMA user_version = 2;";

// Version 2 had neither intents nor stamps.
const char kUpgradeFrom2[] = BEKIT_INDEX_TABLES_OF_3 "PRAGMA user_version = 3;";

#undef BEKIT_INDEX_TABLES_OF_3

// Stamps of version 3 made before `tagged` was kept lack it; the column is added with its
// default (not tagged: the next tagwright run reads those files once). The version stays,
// so builds that do not know the column still open the file and, naming their columns,
// write stamps that count as not tagged.
void AddTaggedColumn(sqlite3* database)
{
	sqlite3_stmt* statement = nullptr;
	int code =
		sqlite3_prepare_v2(database, "SELECT tagged FROM stamps LIMIT 0", -1, &statement, nullptr);
	sqlite3_finalize(statement);
	if (code == SQLITE_OK)
		return;
	// Best effort: another process may add it first, and a read-only file keeps its stamps
	// unread (they only ever save work).
	sqlite3_exec(database, "ALTER TABLE stamps ADD COLUMN tagged INTEGER NOT NULL DEFAULT 0",
		nullptr, nullptr, nullptr);
}

// Kept attributes (KeptAttributes.h), what the volume was (VolumePresence.h) and what
// tagwright wrote (tag_digests) came
// later still, as a table of their own that older
// builds never read: made where missing, the version kept, best effort as above (a
// read-only file has none, so nothing is kept there).
void AddKeptTable(sqlite3* database)
{
	// Made already (nearly always): a statement naming them all compiles, which reads no
	// page and takes no lock, where each CREATE ... IF NOT EXISTS is a read transaction.
	sqlite3_stmt* statement = nullptr;
	int code = sqlite3_prepare_v2(database,
		"SELECT 1 FROM kept INDEXED BY kept_by_file,"
		" volume, tag_digests LIMIT 0",
		-1, &statement, nullptr);
	sqlite3_finalize(statement);
	if (code == SQLITE_OK)
		return;
	sqlite3_exec(database,
		"CREATE TABLE IF NOT EXISTS kept(path BLOB NOT NULL, attr BLOB NOT NULL,"
		" type INTEGER NOT NULL, value BLOB NOT NULL, present INTEGER NOT NULL,"
		" inode INTEGER NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL,"
		" PRIMARY KEY (path, attr)) WITHOUT ROWID;"
		"CREATE INDEX IF NOT EXISTS kept_by_file ON kept(inode, size, mtime);"
		"CREATE TABLE IF NOT EXISTS volume(key BLOB PRIMARY KEY, value BLOB NOT NULL)"
		" WITHOUT ROWID;"
		"CREATE TABLE IF NOT EXISTS tag_digests(path BLOB NOT NULL, attr BLOB NOT NULL,"
		" digest INTEGER NOT NULL, PRIMARY KEY (path, attr)) WITHOUT ROWID;",
		nullptr, nullptr, nullptr);
}

}  // namespace

int IndexSchema::ReadState(sqlite3* database, int* version, int* objects)
{
	*version = -1;
	*objects = -1;
	sqlite3_stmt* statement = nullptr;
	int code = sqlite3_prepare_v2(database, "PRAGMA user_version", -1, &statement, nullptr);
	if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW)
		*version = sqlite3_column_int(statement, 0);
	sqlite3_finalize(statement);
	if (*version < 0)
		return code == SQLITE_OK || code == SQLITE_DONE ? SQLITE_NOTADB : code;
	code =
		sqlite3_prepare_v2(database, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr);
	if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW)
		*objects = sqlite3_column_int(statement, 0);
	sqlite3_finalize(statement);
	return *objects < 0 ? (code == SQLITE_OK || code == SQLITE_DONE ? SQLITE_NOTADB : code)
						: SQLITE_OK;
}

bool IndexSchema::Newer(sqlite3* database)
{
	sqlite3_stmt* statement = nullptr;
	int version = -1;
	if (sqlite3_prepare_v2(database, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK
		&& sqlite3_step(statement) == SQLITE_ROW)
		version = sqlite3_column_int(statement, 0);
	sqlite3_finalize(statement);
	return version > 3;
}

status_t IndexSchema::Ensure(sqlite3* database)
{
	int version = -1;
	int objects = -1;
	int code = ReadState(database, &version, &objects);
	if (code == SQLITE_OK && version == 0 && objects != 0)
		code = ReadState(database, &version, &objects);  // made between the two reads?
	if (version < 0 || objects < 0) {
		status_t status = StatementCache::Status(code);
		return status == B_OK ? B_BAD_DATA : status;
	}
	if (version == 0) {
		// A new (empty) file gets the schema; anything else unknown is not ours.
		if (objects != 0)
			return B_BAD_DATA;
		code = sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
		// Another process may have given the same new file its schema meanwhile.
		if (code == SQLITE_OK)
			code = ReadState(database, &version, &objects);
		if (code == SQLITE_OK && version == 0)
			code = objects == 0 ? sqlite3_exec(database, kSchema, nullptr, nullptr, nullptr)
								: SQLITE_NOTADB;
		if (code == SQLITE_OK)
			code = sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
		if (code != SQLITE_OK) {
			sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
			return StatementCache::Status(code);
		}
	}
	if (version == 0) {
		// The schema just made is the current one.
	} else if (version == 1 || version == 2) {
		code = sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
		if (code == SQLITE_OK && version == 1)
			code = sqlite3_exec(database, kUpgradeFrom1, nullptr, nullptr, nullptr);
		if (code == SQLITE_OK)
			code = sqlite3_exec(database, kUpgradeFrom2, nullptr, nullptr, nullptr);
		if (code == SQLITE_OK)
			code = sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
		if (code != SQLITE_OK)
			sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
	} else if (version > 3)
		return B_UNSUPPORTED;  // made by a newer build: not ours to change
	else if (version != 3)
		return B_BAD_DATA;
	// Every table of the schema is there; a dropped one is damage, not an empty index.
	sqlite3_stmt* statement = nullptr;
	int tables = -1;
	code = sqlite3_prepare_v2(database,
		"SELECT count(*) FROM sqlite_master WHERE type = 'table'"
		" AND name IN ('indexes', 'entries', 'intents', 'stamps')",
		-1, &statement, nullptr);
	if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW)
		tables = sqlite3_column_int(statement, 0);
	sqlite3_finalize(statement);
	if (tables != 4)
		return tables < 0 && StatementCache::Status(code) != B_OK ? StatementCache::Status(code)
																  : B_BAD_DATA;
	AddTaggedColumn(database);
	AddKeptTable(database);
	return B_OK;
}

}  // namespace bekit
