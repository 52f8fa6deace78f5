#include "IndexValues.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <tuple>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include <Errors.h>

#include "AttrIndex.h"
#include "AttrStore.h"
#include "HostPaths.h"
#include "index/IndexedValue.h"
#include "index/StatementCache.h"
#include "IndexLock.h"
#include "IndexTransaction.h"
#include "IndexVoucher.h"
#include "ValueCountCache.h"
#include "VolumeTable.h"

namespace bekit {

namespace {

enum class Seen : uint8 { Indexed, Gone, Other };

// The rows of one index, compactly: a value number, the stored path in one arena, the inode.
struct Row {
	uint32 value;
	uint32 keyOffset;
	uint32 keySize;
	uint32 leafOffset;  // where the leaf starts within the key
	int64 inode;
};

struct Rows {
	std::vector<std::string> values;  // distinct, in the index's order
	std::string keys;
	std::vector<Row> rows;

	std::string_view Key(const Row& row) const
	{
		return {keys.data() + row.keyOffset, row.keySize};
	}
	std::string_view Leaf(const Row& row) const { return Key(row).substr(row.leafOffset); }
	std::string_view Directory(const Row& row) const
	{
		// "" for the entries of the root.
		if (row.leafOffset == 0)
			return std::string_view();
		// A stored path outside the root is absolute: "/a" lies in "/".
		return Key(row).substr(0, row.leafOffset == 1 ? 1 : row.leafOffset - 1);
	}
};

// Marks each row of one directory by what the directory lists under its leaf.
void ListDirectory(const std::string& directory, const Rows& rows,
	const std::vector<uint32>& members, std::vector<Seen>* seen)
{
	// Not through a link planted where the directory was.
	int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
	if (!dir) {
		int error = errno;
		if (fd >= 0)
			close(fd);
		bool gone = error == ENOENT || error == ENOTDIR || error == ELOOP;
		for (uint32 i : members)
			(*seen)[i] = gone ? Seen::Gone : Seen::Indexed;
		return;
	}
	std::unordered_map<std::string_view, uint32> wanted;
	wanted.reserve(members.size());
	for (uint32 i : members) {
		wanted.emplace(rows.Leaf(rows.rows[i]), i);
		(*seen)[i] = Seen::Gone;
	}
	size_t left = wanted.size();
	while (left > 0) {
		errno = 0;
		struct dirent* entry = readdir(dir);
		if (!entry) {
			if (errno != 0) {
				// A listing that broke off proves nothing about the rest.
				for (uint32 i : members)
					if ((*seen)[i] == Seen::Gone)
						(*seen)[i] = Seen::Indexed;
			}
			break;
		}
		auto found = wanted.find(entry->d_name);
		if (found == wanted.end())
			continue;
		(*seen)[found->second] =
			int64(entry->d_ino) == rows.rows[found->second].inode ? Seen::Indexed : Seen::Other;
		wanted.erase(found);
		left--;
	}
	closedir(dir);
}

// A listing is kept only for a directory last modified well before it was stamped: any later
// change of its entries then gives it a newer modification time, even on a file system whose
// timestamps are two seconds coarse. (Its change time, which no program can set back, is
// compared too.)
const int64 kSettled = 3000000000LL;

int64 Nanoseconds(const struct timespec& t)
{
	return int64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool Same(const AttrIndex::ListedDirectory& a, const AttrIndex::ListedDirectory& b)
{
	return a.inode == b.inode && a.mtime == b.mtime && a.ctime == b.ctime && a.rows == b.rows;
}

// Whether the directory is the one its stamp saw (its rows are known unchanged).
bool StillListed(const std::string& directory, const AttrIndex::ListedDirectory& stamp)
{
	struct stat st;
	return lstat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
		&& int64(st.st_ino) == stamp.inode && Nanoseconds(st.st_mtim) == stamp.mtime
		&& Nanoseconds(st.st_ctim) == stamp.ctime;
}

// The same for the same set of (leaf, inode) rows, in any order.
uint64 Fingerprint(const Rows& rows, const std::vector<uint32>& members)
{
	uint64 sum = members.size();
	for (uint32 i : members) {
		uint64 h = 1469598103934665603ULL;
		for (char c : rows.Leaf(rows.rows[i]))
			h = (h ^ uint8(c)) * 1099511628211ULL;
		h ^= uint64(rows.rows[i].inode) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
		// splitmix64's finaliser, so that sums of nearby values do not cancel
		h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
		h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
		sum += h ^ (h >> 31);
	}
	return sum;
}

}  // namespace

status_t IndexValues::Read(const VolumeInfo& volume, const std::string& name, type_code* type,
	std::vector<IndexValue>* values)
{
	values->clear();
	std::shared_ptr<AttrIndex> index;
	status_t status = AttrIndex::Open(volume, false, &index);
	if (status != B_OK)
		return status;
	// Asked before anything is read: the keeper's answer comes once every change made
	// before the call is in the index (IndexVoucher.h).
	IndexVoucher voucher;
	voucher.Ask(volume);
	auto vouched = [&](const std::string& directory) { return voucher.Covers(directory); };
	IndexLock lock(*index);
	status = index->IndexType(name, type);
	if (status != B_OK)
		return status;
	// The kept counts, the listings and the rows from one snapshot.
	bool reading = false;
	status = ValueCountCache::BeginRead(*index, &reading);
	if (status != B_OK)
		return status;
	ValueCountCache::Snapshot kept;
	if (ValueCountCache::Read(*index, name, &kept) != B_OK)
		kept = ValueCountCache::Snapshot();  // counted afresh, and nothing kept
	if (kept.cached) {
		// Looked at as they are read: on the keeper's word that is a look at each path.
		bool standing = true;
		int64 directories = 0;
		std::string directory;
		index->VisitListedDirectories(name,
			[&](const char* key, size_t size, const AttrIndex::ListedDirectory& stamp) {
				directories++;
				if (size == 0)
					directory = volume.root;
				else
					index->HostPathInto(key, size, &directory);
				standing = vouched(directory) || StillListed(directory, stamp);
				return standing;
			});
		if (standing && directories == kept.directories) {
			// No row changed since, and no directory holding them: the counts stand.
			ValueCountCache::EndRead(*index, reading);
			*values = std::move(kept.values);
			return B_OK;
		}
	}
	std::map<std::string, AttrIndex::ListedDirectory> listed, next;
	index->ListedDirectories(name, &listed);
	Rows rows;
	status = index->VisitValueRows(name,
		[&rows](const char* value, size_t valueSize, const char* key, size_t keySize, int64 inode) {
			if (rows.values.empty() || rows.values.back().size() != valueSize
				|| memcmp(rows.values.back().data(), value, valueSize) != 0)
				rows.values.emplace_back(value, valueSize);
			std::string_view stored(key, keySize);
			size_t slash = stored.rfind('/');
			rows.rows.push_back(Row{uint32(rows.values.size() - 1), uint32(rows.keys.size()),
				uint32(keySize), slash == std::string_view::npos ? 0 : uint32(slash + 1), inode});
			rows.keys.append(key, keySize);
		});
	ValueCountCache::EndRead(*index, reading);
	if (status != B_OK)
		return status;

	// One listing per directory.
	std::unordered_map<std::string_view, std::vector<uint32>> byDirectory;
	for (uint32 i = 0; i < rows.rows.size(); i++) {
		// The volume's root itself stands while the volume does.
		if (rows.Key(rows.rows[i]) != ".")
			byDirectory[rows.Directory(rows.rows[i])].push_back(i);
	}
	std::vector<std::tuple<std::string, std::string, const std::vector<uint32>*>> directories;
	for (const auto& [key, members] : byDirectory) {
		std::string stored(key);
		std::string host = key.empty() ? volume.root : index->HostPathOf(stored);
		directories.emplace_back(std::move(host), std::move(stored), &members);
	}
	std::vector<Seen> seen(rows.rows.size(), Seen::Indexed);
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	const int64 settledBefore = Nanoseconds(now) - kSettled;
	for (const auto& [directory, key, members] : directories) {
		struct stat st;
		AttrIndex::ListedDirectory stamp;
		bool stated = lstat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
		if (stated) {
			stamp.inode = int64(st.st_ino);
			stamp.mtime = Nanoseconds(st.st_mtim);
			stamp.ctime = Nanoseconds(st.st_ctim);
			stamp.rows = Fingerprint(rows, *members);
		}
		auto known = listed.find(key);
		if (stated && known != listed.end() && Same(known->second, stamp)) {
			next.emplace(key, stamp);
			continue;
		}
		if (stated && vouched(directory)) {
			// Its rows are its files': as good as a listing that found them all.
			if (stamp.mtime < settledBefore)
				next.emplace(key, stamp);
			continue;
		}
		ListDirectory(directory, rows, *members, &seen);
		bool held = std::all_of(members->begin(), members->end(),
			[&seen](uint32 i) { return seen[i] == Seen::Indexed; });
		if (stated && held && stamp.mtime < settledBefore)
			next.emplace(key, stamp);
	}
	if (next.size() != listed.size()
		|| !std::equal(next.begin(), next.end(), listed.begin(), [](const auto& a, const auto& b) {
			   return a.first == b.first && Same(a.second, b.second);
		   }))
		index->SetListedDirectories(name, next);  // best effort: only saves listings

	// Replaced files hold what they hold now; gone ones nothing.
	std::vector<IndexRow> repaired;
	std::vector<std::string> dropped;
	for (uint32 i = 0; i < rows.rows.size(); i++) {
		if (seen[i] == Seen::Indexed)
			continue;
		const Row& row = rows.rows[i];
		std::string path = index->HostPathOf(std::string(rows.Key(row)));
		if (seen[i] == Seen::Gone) {
			dropped.push_back(path);
			continue;
		}
		struct stat st;
		if (lstat(path.c_str(), &st) != 0) {
			seen[i] = errno == ENOENT || errno == ENOTDIR ? Seen::Gone : Seen::Indexed;
			if (seen[i] == Seen::Gone)
				dropped.push_back(path);
			continue;
		}
		if (int64(st.st_ino) == row.inode) {
			// The listing's inode numbers are not the file's on some file systems.
			seen[i] = Seen::Indexed;
			continue;
		}
		AttrStore store(-1, path);
		std::string value;
		type_code valueType = B_STRING_TYPE;
		status_t got = store.Get(name.c_str(), &value);
		if (got == B_OK)
			got = store.GetType(name.c_str(), &valueType);
		if (got == B_OK && IndexedValue::TypeFits(*type, valueType)) {
			IndexRow holds;
			holds.path = path;
			holds.inode = int64(st.st_ino);
			IndexedValue::SetValue(&holds, valueType, value);
			repaired.push_back(std::move(holds));
		} else if (got == B_OK || got == B_ENTRY_NOT_FOUND) {
			seen[i] = Seen::Gone;
			dropped.push_back(path);
		} else
			seen[i] = Seen::Indexed;  // unreadable: as the index has it
	}

	if (!repaired.empty() || !dropped.empty()) {
		// Best effort: a read-only index still answers true counts.
		IndexTransaction transaction(lock);
		if (transaction.Status() == B_OK) {
			status_t written = B_OK;
			for (const std::string& path : dropped)
				if (written == B_OK)
					written = index->Drop(name, path);
			for (const IndexRow& row : repaired)
				if (written == B_OK)
					written = index->Put(name, row);
			if (written == B_OK)
				transaction.Commit();
			else
				transaction.Rollback();
		}
	}

	// Rows come by value: counting is one pass; repaired values are merged in after.
	std::vector<int64> counts(rows.values.size(), 0);
	for (uint32 i = 0; i < rows.rows.size(); i++)
		if (seen[i] == Seen::Indexed)
			counts[rows.rows[i].value]++;
	for (size_t v = 0; v < rows.values.size(); v++)
		if (counts[v] > 0)
			values->push_back(IndexValue{std::move(rows.values[v]), counts[v]});
	for (const IndexRow& row : repaired) {
		auto at = std::lower_bound(values->begin(), values->end(), row.value,
			[](const IndexValue& a, const std::string& b) { return a.value < b; });
		if (at == values->end() || at->value != row.value)
			at = values->insert(at, IndexValue{row.value, 0});
		at->count++;
	}

	// Kept for the next call when every count was confirmed by a directory's stamp or
	// listing and nothing was repaired (ValueCountCache.h). Best effort.
	bool confirmed = repaired.empty() && dropped.empty() && next.size() == directories.size();
	if (!kept.tracked)
		ValueCountCache::Track(*index);
	else if (confirmed)
		ValueCountCache::Keep(*index, name, kept.generation, int64(next.size()), *values);
	return B_OK;
}

}  // namespace bekit
