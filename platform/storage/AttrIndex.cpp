#include "AttrIndex.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>
#include <HostPaths.h>
#include <IndexDirectory.h>
#include <KeeperLauncher.h>
#include <KillPoint.h>
#include <Reindex.h>
#include <TypeTable.h>
#include <VolumeTable.h>

namespace bekit {

namespace {

// Rows waiting before a writer puts them in.
const size_t kFlushRows = 64;

// A connection stays valid while its file is the one at the path. The descriptor kept
// here holds the file's inode, so its number cannot be reused by a replacement while it
// is cached: the path showing the same device and inode is the same file.
struct CachedIndex {
	int fd;
	dev_t device;
	ino_t inode;
	std::shared_ptr<AttrIndex> index;

	bool StillAt(const struct stat& atPath) const
	{
		return device == atPath.st_dev && inode == atPath.st_ino;
	}
};

std::mutex sCacheLock;
std::map<std::string, CachedIndex> sCache;

const char kSchema[] =
	"CREATE TABLE IF NOT EXISTS indexes(name BLOB PRIMARY KEY, type INTEGER NOT NULL,"
	" flags INTEGER NOT NULL, created INTEGER NOT NULL, modified INTEGER NOT NULL) WITHOUT ROWID;"
	"CREATE TABLE IF NOT EXISTS entries(attr BLOB NOT NULL, path BLOB NOT NULL,"
	" inode INTEGER NOT NULL, type INTEGER NOT NULL, value BLOB NOT NULL,"
	" PRIMARY KEY (path, attr)) WITHOUT ROWID;"
	"CREATE INDEX IF NOT EXISTS entries_by_value ON entries(attr, value, path, inode, type);"
	"CREATE TABLE IF NOT EXISTS intents(id INTEGER PRIMARY KEY, owner BLOB NOT NULL,"
	" path BLOB NOT NULL, tree INTEGER NOT NULL);"
	"CREATE TABLE IF NOT EXISTS stamps(path BLOB PRIMARY KEY, inode INTEGER NOT NULL,"
	" size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
	" taken INTEGER NOT NULL) WITHOUT ROWID;"
	"PRAGMA user_version = 3;";

// Version 1 had entries_by_value without inode and type, so each candidate cost a second
// lookup in the table.
const char kUpgradeFrom1[] =
	"DROP INDEX IF EXISTS entries_by_value;"
	"CREATE INDEX entries_by_value ON entries(attr, value, path, inode, type);"
	"PRAGMA user_version = 2;";

// Version 2 had neither intents nor stamps.
const char kUpgradeFrom2[] =
	"CREATE TABLE IF NOT EXISTS intents(id INTEGER PRIMARY KEY, owner BLOB NOT NULL,"
	" path BLOB NOT NULL, tree INTEGER NOT NULL);"
	"CREATE TABLE IF NOT EXISTS stamps(path BLOB PRIMARY KEY, inode INTEGER NOT NULL,"
	" size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
	" taken INTEGER NOT NULL) WITHOUT ROWID;"
	"PRAGMA user_version = 3;";

void BindBlob(sqlite3_stmt* statement, int column, const std::string& bytes)
{
	// A null pointer would bind NULL; an empty value is a zero-length blob.
	sqlite3_bind_blob(statement, column, bytes.empty() ? "" : bytes.data(), int(bytes.size()),
		SQLITE_TRANSIENT);
}

std::string ColumnBlob(sqlite3_stmt* statement, int column)
{
	const void* data = sqlite3_column_blob(statement, column);
	int size = sqlite3_column_bytes(statement, column);
	return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
}

// Binds key, low and high for "path = key OR (path > low AND path < high)": the key and
// everything below it ("." is the root, above every other key).
void BindTree(sqlite3_stmt* statement, int first, const std::string& key)
{
	bool root = key == ".";
	BindBlob(statement, first, key);
	BindBlob(statement, first + 1, root ? std::string() : key + "/");
	// '0' follows '/': every key below `key` sorts before key + "0".
	BindBlob(statement, first + 2, root ? std::string(B_PATH_NAME_LENGTH + 1, '\xff') : key + "0");
}

// Waiting for a database another process holds. A wait that runs out marks the database
// as held: for a while after, each wait is only a short probe, so a sweep of many queries
// against a database locked for good (each query trying several statements) ends in
// seconds with a busy status for each, not in a wait of minutes.
struct BusyState {
	std::mutex lock;
	std::chrono::steady_clock::time_point heldAt;
	bool held = false;
};

const auto kBusyTimeout = std::chrono::milliseconds(5000);
const auto kBusyProbe = std::chrono::milliseconds(10);
const auto kHeldMemory = std::chrono::seconds(30);

BusyState* BusyStateFor(const std::string& path)
{
	static std::mutex lock;
	static std::map<std::string, BusyState> states;  // nodes stay where they are
	std::lock_guard<std::mutex> guard(lock);
	return &states[path];
}

int BusyWait(void* data, int count)
{
	thread_local std::chrono::steady_clock::time_point started;
	auto now = std::chrono::steady_clock::now();
	if (count == 0)
		started = now;
	BusyState* state = static_cast<BusyState*>(data);
	{
		std::lock_guard<std::mutex> guard(state->lock);
		bool recentlyHeld = state->held && now - state->heldAt < kHeldMemory;
		if (now - started >= (recentlyHeld ? kBusyProbe : kBusyTimeout)) {
			state->held = true;
			state->heldAt = now;
			return 0;
		}
	}
	usleep(count < 10 ? 1000 : 5000);
	return 1;
}

// PRAGMA user_version and the number of schema objects; -1 for what could not be read.
int ReadSchemaState(sqlite3* database, int* version, int* objects)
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
	code = sqlite3_prepare_v2(database, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr);
	if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW)
		*objects = sqlite3_column_int(statement, 0);
	sqlite3_finalize(statement);
	return *objects < 0 ? (code == SQLITE_OK || code == SQLITE_DONE ? SQLITE_NOTADB : code) : SQLITE_OK;
}

}  // namespace

AttrIndex::AttrIndex() : fDatabase(nullptr), fDepth(0) {}

std::string AttrIndex::Key(const std::string& path) const
{
	if (path == fRoot)
		return ".";
	if (fRoot == "/")
		return path.substr(1);
	if (PathIsWithin(path, fRoot))
		return path.substr(fRoot.size() + 1);
	return path;
}

std::string AttrIndex::Absolute(const std::string& key) const
{
	if (key == ".")
		return fRoot;
	if (!key.empty() && key[0] == '/')
		return key;
	return fRoot == "/" ? "/" + key : fRoot + "/" + key;
}

AttrIndex::~AttrIndex()
{
	for (auto& entry : fStatements)
		sqlite3_finalize(entry.second);
	if (fDatabase)
		sqlite3_close(fDatabase);
}

void AttrIndex::CloseUnused()
{
	std::vector<std::shared_ptr<AttrIndex>> closing;  // destroyed outside the lock
	std::lock_guard<std::mutex> guard(sCacheLock);
	for (auto it = sCache.begin(); it != sCache.end();) {
		if (it->second.index.use_count() == 1 && it->second.index->fDepth.load() == 0) {
			close(it->second.fd);
			closing.push_back(std::move(it->second.index));
			it = sCache.erase(it);
		} else
			++it;
	}
}

bool AttrIndex::Exists(const VolumeInfo& volume)
{
	// A link at the name counts, dangling or not, so that opening it is refused aloud.
	struct stat st;
	return lstat(volume.database.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

status_t AttrIndex::Check(int code) const
{
	switch (code & 0xff) {
		case SQLITE_OK:
		case SQLITE_ROW:
		case SQLITE_DONE:
			return B_OK;
		case SQLITE_NOTADB:
		case SQLITE_CORRUPT:
		case SQLITE_FORMAT:
		case SQLITE_SCHEMA:
		case SQLITE_ERROR:
			return B_BAD_DATA;
		case SQLITE_BUSY:
		case SQLITE_LOCKED:
			return B_BUSY;
		case SQLITE_FULL:
			return B_DEVICE_FULL;
		case SQLITE_READONLY:
		case SQLITE_PERM:
		case SQLITE_AUTH:
			return B_PERMISSION_DENIED;
		case SQLITE_NOMEM:
			return B_NO_MEMORY;
		case SQLITE_CANTOPEN:
			return B_ENTRY_NOT_FOUND;
		default:
			return B_IO_ERROR;
	}
}

status_t AttrIndex::Open(const VolumeInfo& volume, bool create, std::shared_ptr<AttrIndex>* index)
{
	bool fresh = false;
	status_t status = OpenCached(volume, create, index, &fresh);
	// A new connection first finishes what a killed writer left (one look at an empty
	// table when there is nothing to do). A repair's own opening of the index is cached.
	if (status == B_OK && fresh)
		(*index)->RepairIntents();
	return status;
}

status_t AttrIndex::OpenCached(const VolumeInfo& volume, bool create,
	std::shared_ptr<AttrIndex>* index, bool* fresh)
{
	const std::string& path = volume.database;
	{
		// Inside a transaction of this process the connection is where its writes belong,
		// so it is not checked against the path again (one stat per attribute write saved).
		std::lock_guard<std::mutex> guard(sCacheLock);
		auto found = sCache.find(path);
		if (found != sCache.end() && found->second.index->fDepth.load() > 0) {
			*index = found->second.index;
			return B_OK;
		}
	}
	struct stat st;
	// Not following a link: one planted at the name is never taken for the cached file.
	bool exists = lstat(path.c_str(), &st) == 0;
	std::lock_guard<std::mutex> guard(sCacheLock);
	auto found = sCache.find(path);
	if (found != sCache.end()) {
		if (exists && found->second.StillAt(st)) {
			*index = found->second.index;
			return B_OK;
		}
		close(found->second.fd);
		sCache.erase(found);
	}
	if (status_t checked = IndexDirectory::Prepare(path, create, &st); checked != B_OK)
		return checked;

	std::shared_ptr<AttrIndex> opened(new AttrIndex());
	opened->fRoot = volume.root;
	status_t status = opened->Init(path, create);
	if (status != B_OK)
		return status;
	// Drop connections to databases that are gone, so a long run does not collect them.
	for (auto it = sCache.begin(); it != sCache.end();) {
		struct stat other;
		if (stat(it->first.c_str(), &other) != 0 || !it->second.StillAt(other)) {
			close(it->second.fd);
			it = sCache.erase(it);
		} else
			++it;
	}
	int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return StatusFromErrno(errno);
	struct stat held;
	if (fstat(fd, &held) != 0 || held.st_ino != st.st_ino) {
		close(fd);
		return B_BUSY;
	}
	sCache[path] = CachedIndex{fd, held.st_dev, held.st_ino, opened};
	*index = opened;
	KeeperLauncher::Ensure(ParentPath(path));
	*fresh = true;
	return B_OK;
}

status_t AttrIndex::Init(const std::string& path, bool create)
{
	int code = sqlite3_open_v2(path.c_str(), &fDatabase,
		SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
	if (code != SQLITE_OK) {
		if (fDatabase)
			sqlite3_close(fDatabase);
		fDatabase = nullptr;
		code = sqlite3_open_v2(path.c_str(), &fDatabase,
			SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
		if (code != SQLITE_OK)
			return access(path.c_str(), R_OK) != 0 ? StatusFromErrno(errno) : Check(code);
	}
	sqlite3_busy_handler(fDatabase, BusyWait, BusyStateFor(path));
	sqlite3_exec(fDatabase, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
		" PRAGMA cache_size=-16384;", nullptr, nullptr, nullptr);
	// Reading the schema proves the file is a database of ours.
	int version = -1;
	int objects = -1;
	code = ReadSchemaState(fDatabase, &version, &objects);
	if (code == SQLITE_OK && version == 0 && objects != 0)
		code = ReadSchemaState(fDatabase, &version, &objects);  // made between the two reads?
	if (version < 0 || objects < 0)
		return Check(code) == B_OK ? B_BAD_DATA : Check(code);
	if (version == 0) {
		// A new (empty) file gets the schema; anything else unknown is not ours.
		if (objects != 0)
			return B_BAD_DATA;
		(void)create;
		code = sqlite3_exec(fDatabase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
		// Another process may have given the same new file its schema meanwhile.
		if (code == SQLITE_OK)
			code = ReadSchemaState(fDatabase, &version, &objects);
		if (code == SQLITE_OK && version == 0)
			code = objects == 0 ? sqlite3_exec(fDatabase, kSchema, nullptr, nullptr, nullptr) : SQLITE_NOTADB;
		if (code == SQLITE_OK)
			code = sqlite3_exec(fDatabase, "COMMIT", nullptr, nullptr, nullptr);
		if (code != SQLITE_OK) {
			sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
			return Check(code);
		}
	}
	if (version == 0) {
		// The schema just made is the current one.
	} else if (version == 1 || version == 2) {
		// A read-only database stays as it is: it answers the same (version 1 only slower),
		// and keeps no intents or stamps, which need writing anyway.
		code = sqlite3_exec(fDatabase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
		if (code == SQLITE_OK && version == 1)
			code = sqlite3_exec(fDatabase, kUpgradeFrom1, nullptr, nullptr, nullptr);
		if (code == SQLITE_OK)
			code = sqlite3_exec(fDatabase, kUpgradeFrom2, nullptr, nullptr, nullptr);
		if (code == SQLITE_OK)
			code = sqlite3_exec(fDatabase, "COMMIT", nullptr, nullptr, nullptr);
		if (code != SQLITE_OK)
			sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
	} else if (version != 3)
		return B_BAD_DATA;
	return B_OK;
}

status_t AttrIndex::Prepare(const char* sql, sqlite3_stmt** statement)
{
	for (auto& entry : fStatements)
		if (entry.first == sql) {
			sqlite3_reset(entry.second);
			sqlite3_clear_bindings(entry.second);
			*statement = entry.second;
			return B_OK;
		}
	int code = sqlite3_prepare_v3(fDatabase, sql, -1, SQLITE_PREPARE_PERSISTENT, statement,
		nullptr);
	if (code != SQLITE_OK)
		return Check(code);
	fStatements.emplace_back(sql, *statement);
	return B_OK;
}

status_t AttrIndex::Run(sqlite3_stmt* statement)
{
	int code = sqlite3_step(statement);
	while (code == SQLITE_ROW)
		code = sqlite3_step(statement);
	status_t status = Check(code);
	sqlite3_reset(statement);
	return status;
}

status_t AttrIndex::Begin()
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (fDepth++ > 0)
		return B_OK;
	int code = sqlite3_exec(fDatabase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
	if (code != SQLITE_OK) {
		fDepth = 0;
		return Check(code);
	}
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes.clear();
	}
	std::lock_guard<std::mutex> later(fLaterLock);
	fLater.clear();
	fLaterStatus = B_OK;
	fTakesLater = true;
	return B_OK;
}

status_t AttrIndex::Commit()
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (fDepth == 0)
		return B_OK;
	if (fDepth > 1) {
		fDepth--;
		return B_OK;
	}
	// Rows put off until now go in first; none can come after the last look.
	status_t status = Flush();
	{
		std::lock_guard<std::mutex> later(fLaterLock);
		fTakesLater = false;
	}
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes.clear();
	}
	if (status == B_OK)
		status = Flush();
	fDepth = 0;
	if (status != B_OK) {
		sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
		return status;
	}
	int code = sqlite3_exec(fDatabase, "COMMIT", nullptr, nullptr, nullptr);
	if (code != SQLITE_OK) {
		sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
		return Check(code);
	}
	return B_OK;
}

void AttrIndex::Rollback()
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (fDepth == 0)
		return;
	fDepth = 0;
	{
		std::lock_guard<std::mutex> later(fLaterLock);
		fTakesLater = false;
		fLater.clear();
	}
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes.clear();
	}
	sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
}

status_t AttrIndex::PutLater(const std::string& attr, const IndexRow& row)
{
	LaterRow entry{attr, true, row};  // copied before the lock is taken
	size_t waiting;
	{
		std::lock_guard<std::mutex> later(fLaterLock);
		if (!fTakesLater)
			return B_NOT_ALLOWED;
		fLater.push_back(std::move(entry));
		waiting = fLater.size();
	}
	// The writers, who mostly wait for the file system, take turns at writing the rows.
	if (waiting >= kFlushRows)
		FlushLater();
	return B_OK;
}

status_t AttrIndex::DropLater(const std::string& attr, const std::string& path)
{
	LaterRow entry{attr, false, IndexRow()};
	entry.row.path = path;
	std::lock_guard<std::mutex> later(fLaterLock);
	if (!fTakesLater)
		return B_NOT_ALLOWED;
	fLater.push_back(std::move(entry));
	return B_OK;
}

status_t AttrIndex::FlushLater()
{
	std::unique_lock<std::recursive_mutex> guard(fMutex, std::try_to_lock);
	return guard.owns_lock() ? Flush() : B_OK;
}

status_t AttrIndex::Flush()
{
	std::vector<LaterRow> rows;
	status_t status;
	{
		std::lock_guard<std::mutex> later(fLaterLock);
		rows.swap(fLater);
		status = fLaterStatus;
	}
	for (const LaterRow& entry : rows) {
		if (status != B_OK)
			break;
		status = entry.put ? PutNow(entry.attr, entry.row) : DropNow(entry.attr, entry.row.path);
	}
	if (status != B_OK) {
		std::lock_guard<std::mutex> later(fLaterLock);
		fLaterStatus = status;
	}
	return status;
}

bool AttrIndex::IsIndexableType(type_code type)
{
	return IsIndexedType(type);
}

bool AttrIndex::TypeFits(type_code indexType, type_code attrType)
{
	if (IsTextType(indexType))
		return IsTextType(attrType);
	return indexType == attrType;
}

std::string AttrIndex::Normalize(type_code type, const std::string& value)
{
	if (IsTextType(type) && !value.empty() && value.back() == '\0')
		return value.substr(0, value.size() - 1);
	return value;
}

status_t AttrIndex::IndexType(const std::string& name, type_code* type)
{
	bool inTransaction = fDepth.load() > 0;
	if (inTransaction) {
		std::lock_guard<std::mutex> types(fTypesLock);
		auto known = fTypes.find(name);
		if (known != fTypes.end()) {
			if (!known->second.first)
				return B_ENTRY_NOT_FOUND;
			*type = known->second.second;
			return B_OK;
		}
	}
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	inTransaction = fDepth.load() > 0;
	sqlite3_stmt* statement;
	status_t status = Prepare("SELECT type FROM indexes WHERE name = ?1", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, name);
	int code = sqlite3_step(statement);
	if (code == SQLITE_ROW) {
		*type = type_code(sqlite3_column_int64(statement, 0));
		sqlite3_reset(statement);
		if (inTransaction) {
			std::lock_guard<std::mutex> types(fTypesLock);
			fTypes[name] = {true, *type};
		}
		return B_OK;
	}
	status = Check(code);
	sqlite3_reset(statement);
	if (status != B_OK)
		return status;
	if (inTransaction) {
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes[name] = {false, 0};
	}
	return B_ENTRY_NOT_FOUND;
}

status_t AttrIndex::ListIndexes(std::vector<IndexDescription>* list, bool countEntries)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	list->clear();
	sqlite3_stmt* statement;
	status_t status = Prepare(countEntries
		? "SELECT name, type, flags, created, modified,"
		  " (SELECT count(*) FROM entries WHERE attr = indexes.name) FROM indexes ORDER BY name"
		: "SELECT name, type, flags, created, modified, 0 FROM indexes ORDER BY name",
		&statement);
	if (status != B_OK)
		return status;
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		IndexDescription d;
		d.name = ColumnBlob(statement, 0);
		d.type = type_code(sqlite3_column_int64(statement, 1));
		d.flags = uint32(sqlite3_column_int64(statement, 2));
		d.created = sqlite3_column_int64(statement, 3);
		d.modified = sqlite3_column_int64(statement, 4);
		d.entries = sqlite3_column_int64(statement, 5);
		list->push_back(d);
	}
	status = Check(code);
	sqlite3_reset(statement);
	return status;
}

status_t AttrIndex::CreateIndex(const std::string& name, type_code type, uint32 flags)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	type_code existing;
	status_t status = IndexType(name, &existing);
	if (status == B_OK)
		return existing == type ? B_OK : B_FILE_EXISTS;
	if (status != B_ENTRY_NOT_FOUND)
		return status;
	// Another process may create the same index between the look and the insert: its
	// index then stands, judged as one found by the look.
	// A stamp vouches for a file's rows in the indexes there were: without stamps, the
	// next run reads every file again and fills the new index. Cleared first, so that no
	// moment has the index without the stamps gone.
	status = ClearStamps();
	if (status != B_OK)
		return status;
	sqlite3_stmt* statement;
	status = Prepare("INSERT INTO indexes(name, type, flags, created, modified)"
		" VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT(name) DO NOTHING", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, name);
	sqlite3_bind_int64(statement, 2, type);
	sqlite3_bind_int64(statement, 3, flags);
	sqlite3_bind_int64(statement, 4, int64(time(nullptr)));
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes.erase(name);
	}
	status = Run(statement);
	if (status != B_OK || sqlite3_changes(fDatabase) > 0)
		return status;
	status = IndexType(name, &existing);
	if (status != B_OK)
		return status == B_ENTRY_NOT_FOUND ? B_ERROR : status;
	return existing == type ? B_OK : B_FILE_EXISTS;
}

status_t AttrIndex::RemoveIndex(const std::string& name)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	type_code type;
	status_t status = IndexType(name, &type);
	if (status != B_OK)
		return status;
	status = Begin();
	if (status != B_OK)
		return status;
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes.erase(name);
	}
	status = Flush();
	if (status == B_OK)
		status = ClearStamps();
	sqlite3_stmt* statement = nullptr;
	if (status == B_OK)
		status = Prepare("DELETE FROM entries WHERE attr = ?1", &statement);
	if (status == B_OK) {
		BindBlob(statement, 1, name);
		status = Run(statement);
	}
	if (status == B_OK)
		status = Prepare("DELETE FROM indexes WHERE name = ?1", &statement);
	if (status == B_OK) {
		BindBlob(statement, 1, name);
		status = Run(statement);
	}
	if (status != B_OK) {
		Rollback();
		return status;
	}
	return Commit();
}

status_t AttrIndex::Put(const std::string& attr, const IndexRow& row)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	status_t status = Flush();
	return status == B_OK ? PutNow(attr, row) : status;
}

status_t AttrIndex::PutNow(const std::string& attr, const IndexRow& row)
{
	sqlite3_stmt* statement;
	status_t status = Prepare("INSERT INTO entries(attr, path, inode, type, value)"
		" VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(path, attr) DO UPDATE SET"
		" inode = excluded.inode, type = excluded.type, value = excluded.value", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, attr);
	BindBlob(statement, 2, Key(row.path));
	sqlite3_bind_int64(statement, 3, row.inode);
	sqlite3_bind_int64(statement, 4, row.type);
	BindBlob(statement, 5, row.value);
	return Run(statement);
}

status_t AttrIndex::Drop(const std::string& attr, const std::string& path)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	status_t status = Flush();
	return status == B_OK ? DropNow(attr, path) : status;
}

status_t AttrIndex::DropNow(const std::string& attr, const std::string& path)
{
	sqlite3_stmt* statement;
	status_t status = Prepare("DELETE FROM entries WHERE attr = ?1 AND path = ?2", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, attr);
	BindBlob(statement, 2, Key(path));
	return Run(statement);
}

status_t AttrIndex::DropPath(const std::string& path)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Prepare("DELETE FROM entries WHERE path = ?1", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, Key(path));
	status = Run(statement);
	return status == B_OK ? DropStamp(path) : status;
}

status_t AttrIndex::DropTree(const std::string& path)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Prepare(
		"DELETE FROM entries WHERE path = ?1 OR (path > ?2 AND path < ?3)", &statement);
	if (status != B_OK)
		return status;
	BindTree(statement, 1, Key(path));
	status = Run(statement);
	return status == B_OK ? DropStampTree(path) : status;
}

status_t AttrIndex::DropStampTree(const std::string& path)
{
	sqlite3_stmt* statement;
	status_t status = Prepare(
		"DELETE FROM stamps WHERE path = ?1 OR (path > ?2 AND path < ?3)", &statement);
	if (status != B_OK)
		return status;
	BindTree(statement, 1, Key(path));
	return Run(statement);
}

status_t AttrIndex::MoveTree(const std::string& from, const std::string& to)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Prepare("UPDATE entries SET path = CAST(?4 || substr(path, ?5) AS BLOB)"
		" WHERE path = ?1 OR (path > ?2 AND path < ?3)", &statement);
	if (status != B_OK)
		return status;
	std::string fromKey = Key(from);
	if (fromKey == ".")
		return B_NOT_ALLOWED;
	BindTree(statement, 1, fromKey);
	BindBlob(statement, 4, Key(to));
	sqlite3_bind_int64(statement, 5, int64(fromKey.size()) + 1);
	status = Run(statement);
	// A renamed node's change time moves: stamps of either tree would not match anyway.
	if (status == B_OK)
		status = DropStampTree(from);
	return status == B_OK ? DropStampTree(to) : status;
}

status_t AttrIndex::RowsUnder(const std::string& path,
	const std::function<void(const std::string& attr, const IndexRow& row)>& visit)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Prepare("SELECT attr, path, inode, type, value FROM entries"
		" WHERE path = ?1 OR (path > ?2 AND path < ?3) ORDER BY path", &statement);
	if (status != B_OK)
		return status;
	BindTree(statement, 1, Key(path));
	int code;
	// Collected first so that `visit` may write to the index.
	std::vector<std::pair<std::string, IndexRow>> rows;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		IndexRow row;
		row.path = Absolute(ColumnBlob(statement, 1));
		row.inode = sqlite3_column_int64(statement, 2);
		row.type = type_code(sqlite3_column_int64(statement, 3));
		row.value = ColumnBlob(statement, 4);
		rows.emplace_back(ColumnBlob(statement, 0), std::move(row));
	}
	status = Check(code);
	sqlite3_reset(statement);
	if (status != B_OK)
		return status;
	for (const auto& entry : rows)
		visit(entry.first, entry.second);
	return B_OK;
}

static status_t CollectRows(sqlite3_stmt* statement, std::vector<IndexRow>* rows,
	const std::function<status_t(int)>& check)
{
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		IndexRow row;
		row.path = ColumnBlob(statement, 0);
		row.inode = sqlite3_column_int64(statement, 1);
		row.type = type_code(sqlite3_column_int64(statement, 2));
		row.value = ColumnBlob(statement, 3);
		rows->push_back(std::move(row));
	}
	status_t status = check(code);
	sqlite3_reset(statement);
	return status;
}

status_t AttrIndex::RowsAt(const std::string& path,
	std::vector<std::pair<std::string, IndexRow>>* rows)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	rows->clear();
	sqlite3_stmt* statement;
	status_t status = Prepare("SELECT attr, inode, type, value FROM entries WHERE path = ?1",
		&statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, Key(path));
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		IndexRow row;
		row.path = path;
		row.inode = sqlite3_column_int64(statement, 1);
		row.type = type_code(sqlite3_column_int64(statement, 2));
		row.value = ColumnBlob(statement, 3);
		rows->emplace_back(ColumnBlob(statement, 0), std::move(row));
	}
	status = Check(code);
	sqlite3_reset(statement);
	return status;
}

status_t AttrIndex::VisitValueRows(const std::string& attr, const ValueRowVisitor& visit)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Prepare("SELECT value, path, inode FROM entries"
		" INDEXED BY entries_by_value WHERE attr = ?1 ORDER BY value, path", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, attr);
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		const char* value = static_cast<const char*>(sqlite3_column_blob(statement, 0));
		size_t valueSize = size_t(sqlite3_column_bytes(statement, 0));
		const char* key = static_cast<const char*>(sqlite3_column_blob(statement, 1));
		size_t keySize = size_t(sqlite3_column_bytes(statement, 1));
		visit(value ? value : "", valueSize, key ? key : "", keySize,
			sqlite3_column_int64(statement, 2));
	}
	status = Check(code);
	sqlite3_reset(statement);
	return status;
}

status_t AttrIndex::ListedDirectories(const std::string& attr,
	std::map<std::string, ListedDirectory>* directories)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	directories->clear();
	sqlite3_stmt* statement;
	if (Prepare("SELECT path, inode, mtime, ctime, rows FROM listed_directories"
			" WHERE attr = ?1", &statement) != B_OK)
		return B_ENTRY_NOT_FOUND;  // never written
	BindBlob(statement, 1, attr);
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		ListedDirectory& d = (*directories)[ColumnBlob(statement, 0)];
		d.inode = sqlite3_column_int64(statement, 1);
		d.mtime = sqlite3_column_int64(statement, 2);
		d.ctime = sqlite3_column_int64(statement, 3);
		d.rows = uint64(sqlite3_column_int64(statement, 4));
	}
	status_t status = Check(code);
	sqlite3_reset(statement);
	return status;
}

status_t AttrIndex::SetListedDirectories(const std::string& attr,
	const std::map<std::string, ListedDirectory>& directories)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	status_t status = Begin();
	if (status != B_OK)
		return status;
	status = Check(sqlite3_exec(fDatabase, "CREATE TABLE IF NOT EXISTS listed_directories("
		"attr BLOB NOT NULL, path BLOB NOT NULL, inode INTEGER NOT NULL, mtime INTEGER NOT NULL,"
		" ctime INTEGER NOT NULL, rows INTEGER NOT NULL, PRIMARY KEY (attr, path)) WITHOUT ROWID",
		nullptr, nullptr, nullptr));
	sqlite3_stmt* statement;
	if (status == B_OK)
		status = Prepare("DELETE FROM listed_directories WHERE attr = ?1", &statement);
	if (status == B_OK) {
		BindBlob(statement, 1, attr);
		status = Run(statement);
	}
	for (auto it = directories.begin(); status == B_OK && it != directories.end(); ++it) {
		status = Prepare("INSERT INTO listed_directories(attr, path, inode, mtime, ctime, rows)"
			" VALUES (?1, ?2, ?3, ?4, ?5, ?6)", &statement);
		if (status != B_OK)
			break;
		BindBlob(statement, 1, attr);
		BindBlob(statement, 2, it->first);
		sqlite3_bind_int64(statement, 3, it->second.inode);
		sqlite3_bind_int64(statement, 4, it->second.mtime);
		sqlite3_bind_int64(statement, 5, it->second.ctime);
		sqlite3_bind_int64(statement, 6, int64(it->second.rows));
		status = Run(statement);
	}
	if (status != B_OK) {
		Rollback();
		return status;
	}
	return Commit();
}

status_t AttrIndex::ScanExact(const std::string& attr, const std::string& value,
	const std::string& cursorPath, int limit, std::vector<IndexRow>* rows)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	rows->clear();
	sqlite3_stmt* statement;
	status_t status = Prepare("SELECT path, inode, type, value FROM entries"
		" INDEXED BY entries_by_value WHERE attr = ?1 AND value = ?2 AND path > ?3"
		" ORDER BY path LIMIT ?4", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, attr);
	BindBlob(statement, 2, value);
	BindBlob(statement, 3, cursorPath.empty() ? cursorPath : Key(cursorPath));
	sqlite3_bind_int(statement, 4, limit);
	status = CollectRows(statement, rows, [this](int code) { return Check(code); });
	for (IndexRow& row : *rows)
		row.path = Absolute(row.path);
	return status;
}

status_t AttrIndex::ScanRange(const std::string& attr, const std::string& cursorValue,
	const std::string& cursorPath, bool hasUpper, const std::string& upper, bool upperInclusive,
	int limit, std::vector<IndexRow>* rows)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	rows->clear();
	sqlite3_stmt* statement;
	const char* sql = !hasUpper
		? "SELECT path, inode, type, value FROM entries INDEXED BY entries_by_value"
		  " WHERE attr = ?1 AND (value, path) > (?2, ?3) ORDER BY value, path LIMIT ?4"
		: upperInclusive
		? "SELECT path, inode, type, value FROM entries INDEXED BY entries_by_value"
		  " WHERE attr = ?1 AND (value, path) > (?2, ?3) AND value <= ?5"
		  " ORDER BY value, path LIMIT ?4"
		: "SELECT path, inode, type, value FROM entries INDEXED BY entries_by_value"
		  " WHERE attr = ?1 AND (value, path) > (?2, ?3) AND value < ?5"
		  " ORDER BY value, path LIMIT ?4";
	status_t status = Prepare(sql, &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, attr);
	BindBlob(statement, 2, cursorValue);
	BindBlob(statement, 3, cursorPath.empty() ? cursorPath : Key(cursorPath));
	sqlite3_bind_int(statement, 4, limit);
	if (hasUpper)
		BindBlob(statement, 5, upper);
	status = CollectRows(statement, rows, [this](int code) { return Check(code); });
	for (IndexRow& row : *rows)
		row.path = Absolute(row.path);
	return status;
}


status_t AttrIndex::ClearStamps()
{
	sqlite3_stmt* statement;
	status_t status = Prepare("DELETE FROM stamps", &statement);
	return status == B_OK ? Run(statement) : status;
}

status_t AttrIndex::DropStamp(const std::string& path)
{
	sqlite3_stmt* statement;
	status_t status = Prepare("DELETE FROM stamps WHERE path = ?1", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, Key(path));
	return Run(statement);
}

status_t AttrIndex::PutStamp(const std::string& path, const FileStamp& stamp)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Prepare("INSERT OR REPLACE INTO stamps(path, inode, size, mtime, ctime,"
		" taken) VALUES (?1, ?2, ?3, ?4, ?5, ?6)", &statement);
	if (status != B_OK)
		return status;
	BindBlob(statement, 1, Key(path));
	sqlite3_bind_int64(statement, 2, stamp.inode);
	sqlite3_bind_int64(statement, 3, stamp.size);
	sqlite3_bind_int64(statement, 4, stamp.mtime);
	sqlite3_bind_int64(statement, 5, stamp.ctime);
	sqlite3_bind_int64(statement, 6, stamp.taken);
	return Run(statement);
}

status_t AttrIndex::ForgetStamp(const std::string& path)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	return DropStamp(path);
}

status_t AttrIndex::StampsUnder(const std::string& path,
	const std::function<void(const std::string& path, const FileStamp& stamp)>& visit)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	sqlite3_stmt* statement;
	// One range (a re-run reads them all, and the two-part condition of the other calls
	// costs twice the time here); the siblings it also holds ("key-a", "key.b") are
	// passed over below.
	status_t status = Prepare("SELECT path, inode, size, mtime, ctime, taken FROM stamps"
		" WHERE path >= ?1 AND path < ?3", &statement);
	if (status != B_OK)
		return status;
	std::string key = Key(path);
	BindTree(statement, 1, key);
	if (key == ".")
		BindBlob(statement, 1, std::string());
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
		size_t size = size_t(sqlite3_column_bytes(statement, 0));
		if (key != "." && !(size == key.size() || (size > key.size() && bytes[key.size()] == '/')))
			continue;
		FileStamp stamp;
		stamp.inode = sqlite3_column_int64(statement, 1);
		stamp.size = sqlite3_column_int64(statement, 2);
		stamp.mtime = sqlite3_column_int64(statement, 3);
		stamp.ctime = sqlite3_column_int64(statement, 4);
		stamp.taken = sqlite3_column_int64(statement, 5);
		visit(Absolute(ColumnBlob(statement, 0)), stamp);
	}
	status = Check(code);
	sqlite3_reset(statement);
	return status;
}

namespace {

std::string ReadSmallFile(const char* path)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return std::string();
	char buffer[1024];
	ssize_t got = read(fd, buffer, sizeof buffer - 1);
	close(fd);
	return got > 0 ? std::string(buffer, size_t(got)) : std::string();
}

// A process's start time (clock ticks after boot), which tells it from a later one that
// got the same id; empty when there is no such process.
std::string StartTimeOf(const std::string& pid)
{
	std::string stat = ReadSmallFile(("/proc/" + pid + "/stat").c_str());
	size_t field = stat.rfind(')');
	if (field == std::string::npos)
		return std::string();
	// After the command's closing parenthesis: state is field 3, starttime field 22. A
	// zombie has ended already.
	if (field + 2 < stat.size() && (stat[field + 2] == 'Z' || stat[field + 2] == 'X'))
		return std::string();
	for (int skip = 0; skip < 20 && field != std::string::npos; skip++)
		field = stat.find(' ', field + 1);
	if (field == std::string::npos)
		return std::string();
	size_t stop = stat.find(' ', field + 1);
	return stat.substr(field + 1, stop == std::string::npos ? std::string::npos : stop - field - 1);
}

std::string BootId()
{
	std::string id = ReadSmallFile("/proc/sys/kernel/random/boot_id");
	while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
		id.pop_back();
	return id;
}

}  // namespace

// "BOOT PID STARTTIME": this process, told apart from any other that ever runs.
const std::string& AttrIndex::Owner()
{
	static const std::string owner = [] {
		std::string pid = std::to_string(getpid());
		return BootId() + " " + pid + " " + StartTimeOf(pid);
	}();
	return owner;
}

bool AttrIndex::OwnerAlive(const std::string& owner)
{
	size_t first = owner.find(' ');
	size_t second = first == std::string::npos ? first : owner.find(' ', first + 1);
	if (second == std::string::npos)
		return false;
	if (owner.compare(0, first, BootId()) != 0)
		return false;
	std::string pid = owner.substr(first + 1, second - first - 1);
	std::string started = StartTimeOf(pid);
	return !started.empty() && started == owner.substr(second + 1);
}

status_t AttrIndex::Intend(const std::vector<Intent>& intents, std::vector<int64>* ids)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	ids->assign(intents.size(), 0);
	// Inside a transaction, whoever opened it holds the intent for what it carries.
	if (fDepth.load() > 0 || intents.empty())
		return B_OK;
	// Synced to disk before the change it announces, as far as a power cut goes.
	sqlite3_exec(fDatabase, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
	int code = sqlite3_exec(fDatabase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
	status_t status = Check(code);
	sqlite3_stmt* statement = nullptr;
	if (status == B_OK)
		status = Prepare("INSERT INTO intents(owner, path, tree) VALUES (?1, ?2, ?3)",
			&statement);
	for (size_t i = 0; status == B_OK && i < intents.size(); i++) {
		sqlite3_reset(statement);
		BindBlob(statement, 1, Owner());
		BindBlob(statement, 2, Key(intents[i].path));
		sqlite3_bind_int(statement, 3, intents[i].tree ? 1 : 0);
		status = Run(statement);
		(*ids)[i] = sqlite3_last_insert_rowid(fDatabase);
	}
	if (status == B_OK)
		status = Check(sqlite3_exec(fDatabase, "COMMIT", nullptr, nullptr, nullptr));
	if (status != B_OK) {
		sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
		ids->assign(intents.size(), 0);
	}
	sqlite3_exec(fDatabase, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
	if (status == B_OK)
		KillPoint("intent");
	return status;
}

status_t AttrIndex::Intend(const std::string& path, bool tree, int64* id)
{
	std::vector<int64> ids;
	status_t status = Intend({Intent{path, tree}}, &ids);
	*id = ids.empty() ? 0 : ids[0];
	return status;
}

status_t AttrIndex::Fulfil(const std::vector<int64>& ids)
{
	std::lock_guard<std::recursive_mutex> guard(fMutex);
	sqlite3_stmt* statement;
	status_t status = Prepare("DELETE FROM intents WHERE id = ?1", &statement);
	for (int64 id : ids) {
		if (status != B_OK)
			break;
		if (id == 0)
			continue;
		sqlite3_reset(statement);
		sqlite3_bind_int64(statement, 1, id);
		status = Run(statement);
	}
	return status;
}

status_t AttrIndex::Fulfil(int64 id)
{
	return Fulfil(std::vector<int64>{id});
}

void AttrIndex::RepairIntents()
{
	// A repair opens indexes itself (other volumes' too): those do not repair in turn.
	thread_local bool repairing = false;
	if (repairing || sqlite3_db_readonly(fDatabase, "main") == 1)
		return;
	struct Left {
		int64 id;
		std::string path;
		bool tree;
	};
	std::vector<Left> left;
	{
		std::lock_guard<std::recursive_mutex> guard(fMutex);
		sqlite3_stmt* statement;
		if (Prepare("SELECT id, owner, path, tree FROM intents", &statement) != B_OK)
			return;
		while (sqlite3_step(statement) == SQLITE_ROW) {
			if (OwnerAlive(ColumnBlob(statement, 1)))
				continue;  // its writer is still at work, or will be
			left.push_back(Left{sqlite3_column_int64(statement, 0),
				Absolute(ColumnBlob(statement, 2)), sqlite3_column_int(statement, 3) != 0});
		}
		sqlite3_reset(statement);
	}
	if (left.empty())
		return;
	repairing = true;
	for (const Left& intent : left) {
		// The files themselves say what is true: their attributes go into the index as a
		// reindex of the announced path puts them.
		status_t status = Reindex(intent.path.c_str(), intent.tree);
		if (status == B_ENTRY_NOT_FOUND)
			status = B_OK;  // gone, and its rows with it
		if (status == B_OK)
			status = Fulfil(intent.id);
		if (status != B_OK)
			fprintf(stderr, "bekit: index of %s: changes interrupted under %s not repaired"
				" yet: %s\n", fRoot.c_str(), intent.path.c_str(),
				bekit_status_description(status));
	}
	repairing = false;
}

}  // namespace bekit
