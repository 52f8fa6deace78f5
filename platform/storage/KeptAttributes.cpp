/*
 * Stores and finds attribute values in a volume's SQLite index for files that cannot carry them. A
 * read checks the calling thread's scoped file first, then asks a read-only connection, the
 * session's or one shared per database, by path and after that by inode, size and modification
 * time. Writes open the volume's AttrIndex, work under its IndexLock and then bring the scoped
 * file into line, so later reads in the same scope see them. What a mount allows is probed and
 * cached for a short while, with a generation counter telling threads when their private copy is
 * out of date.
 */
#include "KeptAttributes.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Errors.h>

#include "AttrIndex.h"
#include "HostPaths.h"
#include "index/BusyWait.h"
#include "index/KeptTable.h"
#include "index/StatementCache.h"
#include "index/StoredPaths.h"
#include "IndexLock.h"
#include "VolumeTable.h"

namespace bekit {

namespace {

const long kFuseMagic = 0x65735546;

// The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
// 2000000005. Stored and current modification times are compared in this form.
int64 Nanoseconds(const struct timespec& t)
{
	return int64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64 MonotonicNow()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return Nanoseconds(now);
}

// What a file system allows, looked at again after a while (a remount changes it).
struct DeviceTraits {
	bool readOnly = false;
	bool noAttributes = false;
	bool madeInodes = false;  // FUSE: inode numbers are the mount's own
	bool pseudo = false;      // the kernel's own files: nothing is kept for them
	// Monotonic time of the probe, so setting the wall clock neither ages nor renews an entry.
	int64 checked = 0;
};

// Two seconds in nanoseconds: traits checked at 10.0 s still answer at 11.9 s and are probed again
// at 12.0 s.
const int64 kTraitsLife = 2000 * 1000 * 1000LL;

std::mutex sTraitsLock;
// By mount where the kernel tells it (0 then stands for none), else by device.
std::map<std::pair<uint64, dev_t>, DeviceTraits> sTraits;

// Moves with every change to sTraits.
std::atomic<uint64> sTraitsGeneration{1};

// The last traits a thread looked up, while sTraits is as it was then: a query or a walk
// asks for the same mount file after file, twice per file.
struct LastTraits {
	std::pair<uint64, dev_t> key;
	DeviceTraits traits;
	// Zero matches no state of sTraits, whose counter starts at 1, so a new thread's empty copy is
	// not taken for an answer.
	uint64 generation = 0;
};
thread_local LastTraits tLastTraits;

// Answers from the thread's last copy, then from the shared map, and probes the file system only
// when both are missing or too old. The key uses the device only when the mount id is 0, so two
// mounts of one file system can differ in being read-only.
DeviceTraits TraitsOf(const std::string& path, const struct stat& st, uint64 mount)
{
	int64 now = MonotonicNow();
	std::pair<uint64, dev_t> key(mount, mount ? 0 : st.st_dev);
	if (tLastTraits.generation == sTraitsGeneration.load(std::memory_order_acquire)
		&& tLastTraits.key == key && now - tLastTraits.traits.checked < kTraitsLife)
		return tLastTraits.traits;
	{
		// Held for the lookup only. The probes below run unlocked, so a slow mount does not hold
		// up threads asking about others; two threads may then probe the same mount at once.
		std::lock_guard<std::mutex> guard(sTraitsLock);
		auto found = sTraits.find(key);
		if (found != sTraits.end() && now - found->second.checked < kTraitsLife) {
			tLastTraits = {key, found->second, sTraitsGeneration.load(std::memory_order_relaxed)};
			return found->second;
		}
	}
	DeviceTraits traits;
	traits.checked = now;
	struct statvfs vfs;
	if (statvfs(path.c_str(), &vfs) == 0)
		traits.readOnly = (vfs.f_flag & ST_RDONLY) != 0;
	struct statfs fs;
	if (statfs(path.c_str(), &fs) == 0) {
		traits.madeInodes = fs.f_type == kFuseMagic;
		// proc, sysfs, devpts, cgroup, cgroup2, debugfs, tracefs, securityfs, bpf, nsfs,
		// binfmt_misc, configfs, efivarfs
		static const long kPseudo[] = {0x9fa0, 0x62656572, 0x1cd1, 0x27e0eb, 0x63677270, 0x64626720,
			0x74726163, 0x73636673, (long)0xcafe4a11, 0x6e736673, 0x42494e4d, 0x62656570,
			(long)0xde5e81e4};
		for (long magic : kPseudo)
			traits.pseudo = traits.pseudo || long(fs.f_type) == magic;
	}
	// The attribute need not exist: an error that says it is absent still shows that user
	// attributes are understood. Only ENOTSUP and ENOSYS count as a refusal by the file system.
	if (lgetxattr(path.c_str(), "user.bekit.probe", nullptr, 0) < 0
		&& (errno == ENOTSUP || errno == ENOSYS))
		traits.noAttributes = true;
	// The entry may have changed while the lock was free. A refusal noted at 10.1 s during a probe
	// begun at 10.0 s gives a difference of -0.1 s, which is below the limit, so it survives; one
	// older than two seconds is dropped.
	std::lock_guard<std::mutex> guard(sTraitsLock);
	DeviceTraits& kept = sTraits[key];
	// A refusal noted since keeps counting until the traits are looked at again.
	traits.noAttributes =
		traits.noAttributes || (kept.noAttributes && now - kept.checked < kTraitsLife);
	kept = traits;
	// fetch_add returns the count before the change, so adding 1 gives the generation now in force
	// and this thread's fresh copy stays usable, while other threads go back to the map.
	tLastTraits = {key, traits, sTraitsGeneration.fetch_add(1, std::memory_order_release) + 1};
	return traits;
}

// A read connection of its own per database.
struct Reader {
	std::mutex lock;
	sqlite3* database = nullptr;
	dev_t device = 0;
	ino_t inode = 0;
	StoredPaths paths;
	// Prepared once, reset for each use (under `lock`).
	sqlite3_stmt* byPath = nullptr;
	sqlite3_stmt* byFile = nullptr;

	~Reader()
	{
		// Statements go before the connection: sqlite3_close refuses to close while prepared
		// statements remain. Finalizing a null statement does nothing, so a reader that was never
		// used needs no special case.
		sqlite3_finalize(byPath);
		sqlite3_finalize(byFile);
		if (database)
			sqlite3_close(database);
	}
};

std::mutex sReadersLock;
std::map<std::string, std::shared_ptr<Reader>> sReaders;

// `oneThread`: used by one thread only, so SQLite need not lock it for every call (a
// query's session makes several calls per hit).
bool OpenReader(const VolumeInfo& volume, Reader* reader, bool oneThread = false)
{
	reader->paths = StoredPaths(volume.root);
	if (sqlite3_open_v2(volume.database.c_str(), &reader->database,
			SQLITE_OPEN_READONLY | (oneThread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX)
				| SQLITE_OPEN_NOFOLLOW,
			nullptr)
		!= SQLITE_OK)
		return false;
	BusyWait::Install(reader->database, volume.database);
	return true;
}

// The cached reader is reused only while the path still names the same database file by device and
// inode. When the file has been replaced, a new reader takes its place in the map, and threads
// still using the old one keep it alive through their shared pointer.
std::shared_ptr<Reader> ReaderFor(const VolumeInfo& volume)
{
	struct stat st;
	if (lstat(volume.database.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return nullptr;
	std::lock_guard<std::mutex> guard(sReadersLock);
	auto found = sReaders.find(volume.database);
	if (found != sReaders.end() && found->second->device == st.st_dev
		&& found->second->inode == st.st_ino)
		return found->second;
	auto reader = std::make_shared<Reader>();
	reader->device = st.st_dev;
	reader->inode = st.st_ino;
	if (!OpenReader(volume, reader.get())) {
		sReaders.erase(volume.database);
		return nullptr;
	}
	sReaders[volume.database] = reader;
	return reader;
}

// Tries the recent table first and fetches the current one only when that has no volume for the
// path. Callers hold `table` for as long as they use the returned pointer.
const VolumeInfo* VolumeOf(const std::string& path, std::shared_ptr<const VolumeTable>* table)
{
	*table = VolumeTable::Recent();
	if (const VolumeInfo* volume = (*table)->ForPath(path))
		return volume;
	*table = VolumeTable::Current();
	return (*table)->ForPath(path);
}

struct Row {
	std::string path;
	KeptValue value;
	int64 inode = 0, size = 0, mtime = 0;
};

// `*slot` keeps the statement prepared between calls.
status_t Select(sqlite3* database, sqlite3_stmt** slot, const char* sql,
	const std::function<void(sqlite3_stmt*)>& bind, std::vector<Row>* rows, bool withPath)
{
	int code = SQLITE_OK;
	if (!*slot) {
		code = sqlite3_prepare_v2(database, sql, -1, slot, nullptr);
		if (code != SQLITE_OK) {
			sqlite3_finalize(*slot);
			*slot = nullptr;
			// The connection's copy of the schema may be older than the table (made by
			// another connection since): a read of the schema brings it up to date.
			sqlite3_exec(database, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
			code = sqlite3_prepare_v2(database, sql, -1, slot, nullptr);
		}
		if (code != SQLITE_OK) {
			sqlite3_finalize(*slot);
			*slot = nullptr;
			// An index made by a build without kept attributes has no such table: nothing
			// kept.
			const char* message = sqlite3_errmsg(database);
			// The slot stays null here, so the next call prepares again and finds the table once
			// it has been made.
			return message && strstr(message, "no such table") ? B_OK
															   : StatementCache::Status(code);
		}
	}
	sqlite3_stmt* statement = *slot;
	// Bindings outlive a reset, so both calls are needed before a reused statement is given its
	// new values.
	sqlite3_reset(statement);
	sqlite3_clear_bindings(statement);
	bind(statement);
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		Row row;
		// Columns are read by position, so each query must list attr, type, value, present, inode,
		// size and mtime in this order, with path in front exactly when `withPath` is set.
		int column = 0;
		if (withPath)
			row.path = StatementCache::ColumnBlob(statement, column++);
		row.value.name = StatementCache::ColumnBlob(statement, column++);
		row.value.type = type_code(sqlite3_column_int64(statement, column++));
		row.value.value = StatementCache::ColumnBlob(statement, column++);
		row.value.present = sqlite3_column_int(statement, column++) != 0;
		row.inode = sqlite3_column_int64(statement, column++);
		row.size = sqlite3_column_int64(statement, column++);
		row.mtime = sqlite3_column_int64(statement, column++);
		rows->push_back(std::move(row));
	}
	// Resetting at once ends the statement's read; outside a session's transaction, one left
	// unreset could hold its snapshot open. The result is judged by `code` from the last step, not
	// by the reset.
	sqlite3_reset(statement);
	return code == SQLITE_DONE ? B_OK : StatementCache::Status(code);
}

}  // namespace

// Uses statx because plain stat carries no mount id. Where the kernel lacks statx, it falls back
// to fstat or lstat with mount 0, and the traits are then kept by device.
bool KeptAttributes::Look(int fd, const std::string& path, struct stat* st, uint64* mount)
{
	struct statx sx;
	int result = fd >= 0
		? statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &sx)
		: statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &sx);
	if (result != 0) {
		if (errno != ENOSYS)
			return false;
		*mount = 0;
		return (fd >= 0 ? fstat(fd, st) : lstat(path.c_str(), st)) == 0;
	}
	*st = {};
	// Only the fields copied here are filled; the others, such as the access time and block count,
	// stay zero and must not be relied on by callers.
	st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
	st->st_ino = sx.stx_ino;
	st->st_mode = sx.stx_mode;
	st->st_nlink = sx.stx_nlink;
	st->st_uid = sx.stx_uid;
	st->st_gid = sx.stx_gid;
	st->st_size = off_t(sx.stx_size);
	st->st_mtim.tv_sec = sx.stx_mtime.tv_sec;
	st->st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
	st->st_ctim.tv_sec = sx.stx_ctime.tv_sec;
	st->st_ctim.tv_nsec = sx.stx_ctime.tv_nsec;
	*mount = (sx.stx_mask & STATX_MNT_ID) ? uint64(sx.stx_mnt_id) : 0;
	return true;
}

bool KeptAttributes::NodeTakes(const std::string& path, const struct stat& st, uint64 mount)
{
	return S_ISLNK(st.st_mode) || Reason(path, st, mount) == B_OK;
}

// Mount-wide reasons come before ownership, so even root gets B_READ_ONLY_DEVICE on a read-only
// mount. A file of the caller with mode 0444 on a writable mount gives B_PERMISSION_DENIED, as the
// owner's write bit is missing.
status_t KeptAttributes::Reason(const std::string& path, const struct stat& st, uint64 mount)
{
	DeviceTraits traits = TraitsOf(path, st, mount);
	if (traits.readOnly)
		return B_READ_ONLY_DEVICE;
	if (traits.noAttributes)
		return B_UNSUPPORTED;
	uid_t me = geteuid();
	if (me == 0 || (st.st_uid == me && (st.st_mode & S_IWUSR)))
		return B_OK;
	return B_PERMISSION_DENIED;
}

bool KeptAttributes::IsRefusal(int error)
{
	return error == EACCES || error == EPERM || error == EROFS || error == ENOTSUP
		|| error == ENOSYS;
}

void KeptAttributes::NoteUnsupported(const struct stat& st, uint64 mount)
{
	std::lock_guard<std::mutex> guard(sTraitsLock);
	DeviceTraits& traits = sTraits[{mount, mount ? 0 : st.st_dev}];
	traits.noAttributes = true;
	traits.checked = MonotonicNow();
	// Makes every thread's last copy stale, so the refusal is seen at the next lookup rather than
	// after the copy expires.
	sTraitsGeneration.fetch_add(1, std::memory_order_release);
}

// The file a FileScope keeps, per thread.
struct ScopedFile {
	int depth = 0;
	uint64 scope = 0;
	bool valid = false;
	std::string path;
	dev_t device = 0;
	ino_t inode = 0;
	off_t size = 0;
	int64 mtime = 0;
	std::vector<KeptValue> values;
	std::string from;

	// The path alone is not enough: a file rewritten or replaced within the scope changes its
	// inode, size or modification time, and the values must then be read again.
	bool Holds(const std::string& at, const struct stat& st) const
	{
		return depth > 0 && valid && path == at && device == st.st_dev && inode == st.st_ino
			&& size == st.st_size && mtime == Nanoseconds(st.st_mtim);
	}
	// Does nothing outside a scope, where no destructor would clear the values later. An empty
	// list is kept too, which spares a second lookup for a file without kept values.
	void Keep(const std::string& at, const struct stat& st, const std::vector<KeptValue>& kept,
		const std::string& foundUnder)
	{
		if (depth == 0)
			return;
		valid = true;
		path = at;
		device = st.st_dev;
		inode = st.st_ino;
		size = st.st_size;
		mtime = Nanoseconds(st.st_mtim);
		values = kept;
		from = foundUnder;
	}
};

thread_local ScopedFile tScoped;

std::atomic<uint64> sLastScope{0};

KeptAttributes::FileScope::FileScope()
{
	// Nested scopes only raise the depth and share the outermost one's number. Adding 1 keeps 0
	// free to mean no scope; relaxed order is enough because only uniqueness matters.
	if (tScoped.depth++ == 0)
		tScoped.scope = sLastScope.fetch_add(1, std::memory_order_relaxed) + 1;
}

KeptAttributes::FileScope::~FileScope()
{
	if (--tScoped.depth == 0) {
		tScoped.valid = false;
		tScoped.values.clear();
		tScoped.scope = 0;
	}
}

uint64 KeptAttributes::CurrentScope()
{
	return tScoped.scope;
}

struct KeptAttributes::Session::Connection {
	Reader reader;
	bool open = false;  // a read transaction is under way
	bool usable = false;
};

KeptAttributes::Session::Session(const VolumeInfo& volume)
	: fConnection(std::make_unique<Connection>())
{
	struct stat st;
	// Decided once: if the database is missing or cannot be opened now, the session stays unusable
	// and its reads go through the shared reader instead.
	fConnection->usable = lstat(volume.database.c_str(), &st) == 0 && S_ISREG(st.st_mode)
		&& OpenReader(volume, &fConnection->reader, true);
}

KeptAttributes::Session::~Session()
{
	Renew();
}

// Only ends the transaction. The next read through the session begins another, so a session that
// is renewed but not read holds no snapshot.
void KeptAttributes::Session::Renew()
{
	if (fConnection->open)
		sqlite3_exec(fConnection->reader.database, "COMMIT", nullptr, nullptr, nullptr);
	fConnection->open = false;
}

status_t KeptAttributes::Read(const std::string& path, const struct stat& st, uint64 mount,
	std::vector<KeptValue>* values, Session* session, std::string* from)
{
	// Cleared first, so a failed read leaves no values of an earlier file behind. `from` is
	// written only on success, and is empty when the values were found under `path` itself.
	values->clear();
	std::string foundUnder;
	if (tScoped.Holds(path, st)) {
		*values = tScoped.values;
		foundUnder = tScoped.from;
	} else {
		status_t status = ReadStored(path, st, mount, values, session, &foundUnder);
		if (status != B_OK)
			return status;
		tScoped.Keep(path, st, *values, foundUnder);
	}
	if (from)
		*from = foundUnder;
	return B_OK;
}

status_t KeptAttributes::Adopt(const std::string& from, const std::string& path)
{
	std::shared_ptr<const VolumeTable> table;
	const VolumeInfo* volume = VolumeOf(path, &table);
	if (!volume || !AttrIndex::Exists(*volume))
		return B_OK;
	std::shared_ptr<AttrIndex> index;
	status_t status = AttrIndex::Open(*volume, false, &index);
	// The temporary IndexLock lives to the end of the full expression, so it covers the whole of
	// MoveTree.
	if (status == B_OK)
		status = KeptTable(IndexLock(*index)).MoveTree(from, path);
	// The values now lie under `path`, so the scoped copy stays valid but must no longer report
	// the old place.
	if (status == B_OK && tScoped.path == path)
		tScoped.from.clear();
	return status;
}

// Looks under the path first, and by file identity only when no row there fits. A pseudo file
// system, a path on no volume and a missing database all answer B_OK with no values.
status_t KeptAttributes::ReadStored(const std::string& path, const struct stat& st, uint64 mount,
	std::vector<KeptValue>* values, Session* session, std::string* found)
{
	DeviceTraits traits = TraitsOf(path, st, mount);
	if (traits.pseudo)
		return B_OK;
	std::shared_ptr<Reader> cached;
	Reader* reader = nullptr;
	if (session && session->fConnection->usable) {
		reader = &session->fConnection->reader;
		if (!session->fConnection->open) {
			// Deferred: the snapshot is taken at the first read after it.
			session->fConnection->open =
				sqlite3_exec(reader->database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
		}
	} else {
		std::shared_ptr<const VolumeTable> table;
		const VolumeInfo* volume = VolumeOf(path, &table);
		if (!volume)
			return B_OK;
		// `cached` shares ownership for the length of the call, so CloseReaders or a replaced
		// database cannot destroy the reader in use.
		cached = ReaderFor(*volume);
		reader = cached.get();
	}
	if (!reader)
		return B_OK;
	bool madeInodes = traits.madeInodes;
	std::lock_guard<std::mutex> guard(reader->lock);
	std::string key = reader->paths.Key(path);
	std::vector<Row> rows;
	rows.reserve(8);  // a tagged file keeps about six
	status_t status = Select(
		reader->database, &reader->byPath,
		"SELECT attr, type, value,"
		" present, inode, size, mtime FROM kept WHERE path = ?1",
		[&](sqlite3_stmt* statement) { StatementCache::BindBlob(statement, 1, key); }, &rows,
		false);
	if (status != B_OK)
		return status;
	// Where inode numbers are the mount's own, the inode is left out: a row stored with inode 12
	// still fits the file seen as inode 57 if size and modification time agree.
	auto fits = [&](const Row& row) {
		return row.size == int64(st.st_size) && row.mtime == Nanoseconds(st.st_mtim)
			&& (madeInodes || row.inode == int64(st.st_ino));
	};
	values->reserve(rows.size());
	for (Row& row : rows)
		if (fits(row))
			values->push_back(std::move(row.value));
	// Without lasting inode numbers the search by file below would match on chance, so it is not
	// tried there.
	if (!values->empty() || madeInodes)
		return B_OK;
	// Renamed since: the same file under a path that no longer holds it.
	rows.clear();
	status = Select(
		reader->database, &reader->byFile,
		"SELECT path, attr, type, value, present,"
		" inode, size, mtime FROM kept WHERE inode = ?1 AND size = ?2 AND mtime = ?3 ORDER BY path",
		[&](sqlite3_stmt* statement) {
			sqlite3_bind_int64(statement, 1, int64(st.st_ino));
			sqlite3_bind_int64(statement, 2, int64(st.st_size));
			sqlite3_bind_int64(statement, 3, Nanoseconds(st.st_mtim));
		},
		&rows, true);
	if (status != B_OK)
		return status;
	std::string from;
	// Rows come sorted by path. If a/x still leads to this inode (a hard link, say) while b/y and
	// c/z do not, a/x is passed over, b/y becomes `from`, and only rows of b/y are taken, so
	// values of two old paths are not mixed.
	for (Row& row : rows) {
		if (from.empty()) {
			struct stat there;
			std::string old = reader->paths.Absolute(row.path);
			if (old == path
				|| (lstat(old.c_str(), &there) == 0 && there.st_ino == st.st_ino
					&& there.st_dev == st.st_dev))
				continue;
			from = row.path;
		}
		if (row.path == from)
			values->push_back(std::move(row.value));
	}
	if (!from.empty() && found)
		*found = reader->paths.Absolute(from);
	return B_OK;
}

status_t KeptAttributes::Put(const std::string& path, const struct stat& st, uint64 mount,
	const KeptValue& value)
{
	std::shared_ptr<const VolumeTable> table;
	const VolumeInfo* volume = VolumeOf(path, &table);
	if (!volume || TraitsOf(path, st, mount).pseudo)
		return B_UNSUPPORTED;
	// Opened with true, unlike in Adopt and Forget, which return early when the volume has no
	// index.
	std::shared_ptr<AttrIndex> index;
	status_t status = AttrIndex::Open(*volume, true, &index);
	if (status == B_OK)
		status = KeptTable(IndexLock(*index)).Put(path, st, value);
	// Erasing before adding keeps one value per name in the scoped copy. If the write failed or
	// the file's stamp has moved, the copy is dropped and the next read goes to the database.
	if (status == B_OK && tScoped.Holds(path, st)) {
		std::erase_if(tScoped.values,
			[&](const KeptValue& kept) { return kept.name == value.name; });
		tScoped.values.push_back(value);
	} else if (tScoped.path == path)
		tScoped.valid = false;
	return status;
}

void KeptAttributes::CloseReaders()
{
	std::vector<std::shared_ptr<Reader>> closing;  // closed outside the lock
	std::lock_guard<std::mutex> guard(sReadersLock);
	for (auto it = sReaders.begin(); it != sReaders.end();) {
		// A count of 1 means only the map holds the reader. ReaderFor hands out copies under this
		// same lock, so the count cannot rise between the check and the erase.
		if (it->second.use_count() == 1) {
			closing.push_back(std::move(it->second));
			it = sReaders.erase(it);
		} else
			++it;
	}
}

status_t KeptAttributes::Forget(const std::string& path, const char* name)
{
	std::shared_ptr<const VolumeTable> table;
	const VolumeInfo* volume = VolumeOf(path, &table);
	if (!volume || !AttrIndex::Exists(*volume))
		return B_OK;
	std::shared_ptr<AttrIndex> index;
	status_t status = AttrIndex::Open(*volume, false, &index);
	if (status == B_OK)
		status = KeptTable(IndexLock(*index)).Drop(path, name ? name : "");
	// Only a successful removal of one named value can be repeated on the scoped copy; after a
	// failure or a null name it is marked invalid and read anew.
	if (tScoped.path == path) {
		if (status == B_OK && name)
			std::erase_if(tScoped.values, [&](const KeptValue& kept) { return kept.name == name; });
		else
			tScoped.valid = false;
	}
	return status;
}

}  // namespace bekit
