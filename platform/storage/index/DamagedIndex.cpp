/*
 * Keeps track of damaged index databases and moves them out of the way. Note leaves an empty mark
 * file beside the database and Marked looks for it; SetAside locks the directory, checks the
 * damage again, renames the database with its journals, then reads what definitions it can from
 * the renamed file. A process-wide set limits the messages of Note and Newer to one of each kind
 * per database.
 */
#include "DamagedIndex.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AttrIndex.h"
#include "HostPaths.h"
#include "IndexSchema.h"
#include "StatementCache.h"

namespace bekit {

namespace {

// Whether `what` was said already for `database` in this process.
bool SaidBefore(const std::string& what, const std::string& database)
{
	static std::mutex lock;
	static std::set<std::string> said;
	std::lock_guard<std::mutex> guard(lock);
	return !said.insert(what + "\n" + database).second;
}

std::string MarkOf(const std::string& database)
{
	return database + ".damaged";
}

// Whether the file at `database` still cannot be used as an index (read afresh).
bool StillDamaged(const std::string& database)
{
	// The mark alone decides: damage met by a statement need not show when the schema is read.
	if (access(MarkOf(database).c_str(), F_OK) == 0)
		return true;
	sqlite3* db = nullptr;
	// Stays true when the file cannot be opened; once it is open, only B_BAD_DATA counts as
	// damage.
	bool damaged = true;
	if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr)
		== SQLITE_OK) {
		status_t status = IndexSchema::Ensure(db);
		damaged = status == B_BAD_DATA;
	}
	sqlite3_close(db);
	return damaged;
}

// Best effort: rows read before an error are kept, and the error is not reported.
void ReadDefinitions(const std::string& database, std::vector<IndexDescription>* indexes)
{
	sqlite3* db = nullptr;
	if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr)
		== SQLITE_OK) {
		sqlite3_stmt* statement = nullptr;
		if (sqlite3_prepare_v2(db, "SELECT name, type, flags FROM indexes", -1, &statement, nullptr)
			== SQLITE_OK) {
			while (sqlite3_step(statement) == SQLITE_ROW) {
				IndexDescription index;
				index.name = StatementCache::ColumnBlob(statement, 0);
				index.type = type_code(sqlite3_column_int64(statement, 1));
				index.flags = uint32(sqlite3_column_int64(statement, 2));
				indexes->push_back(index);
			}
		}
		sqlite3_finalize(statement);
	}
	sqlite3_close(db);
}

}  // namespace

void DamagedIndex::Note(const std::string& database, const std::string& reason)
{
	if (SaidBefore("damaged", database))
		return;
	int fd = open(MarkOf(database).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd >= 0)
		close(fd);
	fprintf(stderr,
		"bekit: the index database %s is damaged (%s); it is set aside and rebuilt"
		" from the files when next opened (reindex -r ROOT does it now)\n",
		database.c_str(), reason.c_str());
}

bool DamagedIndex::Marked(const std::string& database)
{
	return access(MarkOf(database).c_str(), F_OK) == 0;
}

status_t DamagedIndex::SetAside(const std::string& database, std::vector<IndexDescription>* indexes,
	std::string* aside)
{
	aside->clear();
	int dir = open(ParentPath(database).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir < 0)
		return StatusFromErrno(errno);
	while (flock(dir, LOCK_EX) != 0 && errno == EINTR) {
	}
	status_t status = B_OK;
	struct stat st;
	// Checked under the lock, so a program that waited while another replaced the file leaves the
	// sound replacement alone.
	if (lstat(database.c_str(), &st) == 0 && StillDamaged(database)) {
		char stamp[32];
		time_t now = time(nullptr);
		struct tm local;
		strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime_r(&now, &local));
		std::string name = database + ".damaged-" + stamp;
		// A second set-aside within the same second gets "-2" after the stamp, the next "-3".
		for (int n = 2; lstat(name.c_str(), &st) == 0; n++)
			name = database + ".damaged-" + stamp + "-" + std::to_string(n);
		if (rename(database.c_str(), name.c_str()) != 0)
			status = StatusFromErrno(errno);
		else {
			// SQLite finds journals by the database's name, so they must follow it or the new
			// database would meet the old ones. Missing ones are ignored.
			for (const char* journal : {"-wal", "-shm", "-journal"})
				rename((database + journal).c_str(), (name + journal).c_str());
			// A mark left here would condemn the replacement at its next check.
			unlink(MarkOf(database).c_str());
			*aside = name;
			ReadDefinitions(name, indexes);
		}
	}
	flock(dir, LOCK_UN);
	close(dir);
	return status;
}

void DamagedIndex::Newer(const std::string& database)
{
	if (!SaidBefore("newer", database))
		fprintf(stderr,
			"bekit: the index database %s was made by a newer version of bekit;"
			" it is left as it is (this one cannot use it)\n",
			database.c_str());
}

}  // namespace bekit
