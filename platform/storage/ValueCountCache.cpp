/*
 * Packs value counts into one blob per index name and unpacks them only while the generation
 * stored beside them equals the current one. The triggers made by Track raise that generation
 * within the writer's own transaction, so no writer has to call anything here. Read belongs
 * between BeginRead and EndRead, along with the caller's reading of the rows. The generation it
 * returns is the one to pass to Keep: a row changed since then leaves the kept counts unmatched,
 * not wrong.
 */
#include "ValueCountCache.h"

#include <sqlite3.h>

#include "index/StatementCache.h"
#include "IndexTransaction.h"
#include "KitAssert.h"

namespace bekit {

namespace {

// The first change to a name inserts 1, since a missing row already reads as generation 0; later
// ones add 1. An update that keeps the name adds 2, which does no harm because generations are
// compared for equality only.
const char kTrack[] =
	"CREATE TABLE IF NOT EXISTS write_generations(attr BLOB PRIMARY KEY,"
	" n INTEGER NOT NULL) WITHOUT ROWID;"
	"CREATE TRIGGER IF NOT EXISTS entries_counted_insert AFTER INSERT ON entries BEGIN"
	" INSERT INTO write_generations(attr, n) VALUES (NEW.attr, 1)"
	" ON CONFLICT(attr) DO UPDATE SET n = n + 1; END;"
	"CREATE TRIGGER IF NOT EXISTS entries_counted_update AFTER UPDATE ON entries BEGIN"
	" INSERT INTO write_generations(attr, n) VALUES (NEW.attr, 1)"
	" ON CONFLICT(attr) DO UPDATE SET n = n + 1;"
	" INSERT INTO write_generations(attr, n) VALUES (OLD.attr, 1)"
	" ON CONFLICT(attr) DO UPDATE SET n = n + 1; END;"
	"CREATE TRIGGER IF NOT EXISTS entries_counted_delete AFTER DELETE ON entries BEGIN"
	" INSERT INTO write_generations(attr, n) VALUES (OLD.attr, 1)"
	" ON CONFLICT(attr) DO UPDATE SET n = n + 1; END;"
	"CREATE TABLE IF NOT EXISTS value_counts(attr BLOB PRIMARY KEY, generation INTEGER NOT NULL,"
	" directories INTEGER NOT NULL, counts BLOB NOT NULL) WITHOUT ROWID;";

void Bind(sqlite3_stmt* statement, int column, const std::string& bytes)
{
	// A null pointer would bind SQL NULL, so an empty string passes a real pointer with length 0.
	// SQLITE_TRANSIENT has SQLite copy the bytes, so `bytes` need not outlive the call.
	sqlite3_bind_blob(statement, column, bytes.empty() ? "" : bytes.data(), int(bytes.size()),
		SQLITE_TRANSIENT);
}

void PutLittle(std::string* out, uint64 value, int bytes)
{
	// Lowest byte first, whatever the host's order: 300 in 4 bytes is 2C 01 00 00.
	for (int i = 0; i < bytes; i++)
		out->push_back(char(uint8(value >> (8 * i))));
}

uint64 GetLittle(const uint8* in, int bytes)
{
	uint64 value = 0;
	for (int i = 0; i < bytes; i++)
		value |= uint64(in[i]) << (8 * i);
	return value;
}

// A blob that ends inside a record answers false, with the records before it left in `values`. An
// empty blob is a valid list of none.
bool Decode(const uint8* data, size_t size, std::vector<IndexValue>* values)
{
	values->clear();
	size_t at = 0;
	while (at < size) {
		if (size - at < 4)
			return false;
		size_t length = size_t(GetLittle(data + at, 4));
		at += 4;
		// `at` never passes `size`, so the subtraction cannot wrap. The value "abc" needs 3 + 8 =
		// 11 bytes here, 15 with its length.
		if (size - at < length + 8)
			return false;
		IndexValue value;
		value.value.assign(reinterpret_cast<const char*>(data + at), length);
		value.count = int64(GetLittle(data + at + length, 8));
		at += length + 8;
		values->push_back(std::move(value));
	}
	return true;
}

}  // namespace

status_t ValueCountCache::BeginRead(AttrIndex& index, bool* began)
{
	BEKIT_ASSERT(index.LockHeld());
	*began = false;
	// SQLite refuses a BEGIN inside a transaction. The open one already keeps the reads
	// consistent, and `*began` stays false so that EndRead leaves it to its owner.
	if (index.InTransaction())
		return B_OK;
	status_t status =
		StatementCache::Status(sqlite3_exec(index.fDatabase, "BEGIN", nullptr, nullptr, nullptr));
	*began = status == B_OK;
	return status;
}

void ValueCountCache::EndRead(AttrIndex& index, bool began)
{
	BEKIT_ASSERT(index.LockHeld());
	if (began)
		sqlite3_exec(index.fDatabase, "COMMIT", nullptr, nullptr, nullptr);
}

status_t ValueCountCache::Read(AttrIndex& index, const std::string& attr, Snapshot* snapshot)
{
	*snapshot = Snapshot();
	sqlite3_stmt* statement;
	// Neither table is there until the first listing that keeps counts.
	if (index.Statements().Prepare("SELECT n FROM write_generations WHERE attr = ?1", &statement)
		!= B_OK)
		return B_OK;
	Bind(statement, 1, attr);
	int code = sqlite3_step(statement);
	if (code == SQLITE_ROW)
		snapshot->generation = sqlite3_column_int64(statement, 0);
	sqlite3_reset(statement);
	if (code != SQLITE_ROW && code != SQLITE_DONE)
		return StatementCache::Status(code);
	// Reached without a row too: the table exists, so the name counts as tracked at generation 0.
	snapshot->tracked = true;
	if (index.Statements().Prepare(
			"SELECT generation, directories, counts FROM value_counts WHERE attr = ?1", &statement)
		!= B_OK)
		return B_OK;
	Bind(statement, 1, attr);
	code = sqlite3_step(statement);
	// Counts kept at generation 7 are passed over once an insert has made it 8; `cached` then
	// stays false and the caller counts the rows itself.
	if (code == SQLITE_ROW && sqlite3_column_int64(statement, 0) == snapshot->generation) {
		snapshot->directories = sqlite3_column_int64(statement, 1);
		const uint8* data = static_cast<const uint8*>(sqlite3_column_blob(statement, 2));
		size_t size = size_t(sqlite3_column_bytes(statement, 2));
		snapshot->cached =
			Decode(data ? data : reinterpret_cast<const uint8*>(""), size, &snapshot->values);
	}
	// The blob's pointer is good only until the reset, so the decoding has to come before it.
	sqlite3_reset(statement);
	return code == SQLITE_ROW || code == SQLITE_DONE ? B_OK : StatementCache::Status(code);
}

status_t ValueCountCache::Track(AttrIndex& index)
{
	// One transaction for tables and triggers: Read takes the table's presence as proof that
	// changes are being counted.
	IndexTransaction transaction(index);
	status_t status = transaction.Status();
	if (status != B_OK)
		return status;
	status =
		StatementCache::Status(sqlite3_exec(index.fDatabase, kTrack, nullptr, nullptr, nullptr));
	return status == B_OK ? transaction.Commit() : status;
}

status_t ValueCountCache::Keep(AttrIndex& index, const std::string& attr, int64 generation,
	int64 directories, const std::vector<IndexValue>& values)
{
	// Packed before the transaction begins, so that the database's write lock is not held
	// meanwhile.
	std::string counts;
	for (const IndexValue& value : values) {
		PutLittle(&counts, value.value.size(), 4);
		counts += value.value;
		PutLittle(&counts, uint64(value.count), 8);
	}
	IndexTransaction transaction(index);
	status_t status = transaction.Status();
	if (status != B_OK)
		return status;
	sqlite3_stmt* statement;
	status = index.Statements().Prepare(
		"INSERT OR REPLACE INTO value_counts(attr, generation, directories,"
		" counts) VALUES (?1, ?2, ?3, ?4)",
		&statement);
	if (status == B_OK) {
		Bind(statement, 1, attr);
		sqlite3_bind_int64(statement, 2, generation);
		sqlite3_bind_int64(statement, 3, directories);
		Bind(statement, 4, counts);
		status = StatementCache::Run(statement);
	}
	return status == B_OK ? transaction.Commit() : status;
}

}  // namespace bekit
