#include "IndexValues.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include <AttrIndex.h>
#include <AttrStore.h>
#include <Errors.h>
#include <HostPaths.h>
#include <VolumeTable.h>

namespace bekit {

namespace {

enum class Seen : uint8 { Indexed, Gone, Other };

// Marks each row of one directory by what the directory lists under its leaf.
void ListDirectory(const std::string& directory, const std::vector<IndexRow>& rows,
	const std::vector<size_t>& members, std::vector<Seen>* seen)
{
	// Not through a link planted where the directory was.
	int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
	if (!dir) {
		int error = errno;
		if (fd >= 0)
			close(fd);
		bool gone = error == ENOENT || error == ENOTDIR || error == ELOOP;
		for (size_t i : members)
			(*seen)[i] = gone ? Seen::Gone : Seen::Indexed;
		return;
	}
	std::unordered_map<std::string_view, size_t> wanted;
	wanted.reserve(members.size());
	for (size_t i : members) {
		std::string_view path = rows[i].path;
		wanted.emplace(path.substr(path.rfind('/') + 1), i);
		(*seen)[i] = Seen::Gone;
	}
	size_t left = wanted.size();
	while (left > 0) {
		errno = 0;
		struct dirent* entry = readdir(dir);
		if (!entry) {
			if (errno != 0) {
				// A listing that broke off proves nothing about the rest.
				for (size_t i : members)
					if ((*seen)[i] == Seen::Gone)
						(*seen)[i] = Seen::Indexed;
			}
			break;
		}
		auto found = wanted.find(entry->d_name);
		if (found == wanted.end())
			continue;
		const IndexRow& row = rows[found->second];
		(*seen)[found->second]
			= int64(entry->d_ino) == row.inode ? Seen::Indexed : Seen::Other;
		wanted.erase(found);
		left--;
	}
	closedir(dir);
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
	std::lock_guard<std::recursive_mutex> guard(index->Mutex());
	status = index->IndexType(name, type);
	if (status != B_OK)
		return status;
	std::vector<IndexRow> rows;
	status = index->RowsOf(name, &rows);
	if (status != B_OK)
		return status;

	std::unordered_map<std::string, std::vector<size_t>> byDirectory;
	for (size_t i = 0; i < rows.size(); i++)
		if (rows[i].path != "/")  // no directory lists the root of all
			byDirectory[ParentPath(rows[i].path)].push_back(i);
	std::vector<Seen> seen(rows.size(), Seen::Indexed);
	for (const auto& [directory, members] : byDirectory)
		ListDirectory(directory, rows, members, &seen);

	// Replaced files hold what they hold now; gone ones nothing.
	std::vector<std::pair<size_t, IndexRow>> repaired;
	std::vector<size_t> dropped;
	for (size_t i = 0; i < rows.size(); i++) {
		if (seen[i] == Seen::Gone) {
			dropped.push_back(i);
			continue;
		}
		if (seen[i] != Seen::Other)
			continue;
		const IndexRow& row = rows[i];
		struct stat st;
		if (lstat(row.path.c_str(), &st) != 0) {
			seen[i] = errno == ENOENT || errno == ENOTDIR ? Seen::Gone : Seen::Indexed;
			if (seen[i] == Seen::Gone)
				dropped.push_back(i);
			continue;
		}
		if (int64(st.st_ino) == row.inode) {
			// The listing's inode numbers are not the file's on some file systems.
			seen[i] = Seen::Indexed;
			continue;
		}
		AttrStore store(-1, row.path);
		std::string value;
		type_code valueType = B_STRING_TYPE;
		status_t got = store.Get(name.c_str(), &value);
		if (got == B_OK)
			got = store.GetType(name.c_str(), &valueType);
		if (got == B_OK && AttrIndex::TypeFits(*type, valueType)) {
			IndexRow now = row;
			now.inode = int64(st.st_ino);
			now.type = valueType;
			now.value = AttrIndex::Normalize(valueType, value);
			repaired.emplace_back(i, std::move(now));
		} else if (got == B_OK || got == B_ENTRY_NOT_FOUND) {
			seen[i] = Seen::Gone;
			dropped.push_back(i);
		} else
			seen[i] = Seen::Indexed;  // unreadable: as the index has it
	}

	if (!repaired.empty() || !dropped.empty()) {
		// Best effort: a read-only index still answers true counts.
		if (index->Begin() == B_OK) {
			status_t written = B_OK;
			for (size_t i : dropped)
				if (written == B_OK)
					written = index->Drop(name, rows[i].path);
			for (const auto& entry : repaired)
				if (written == B_OK)
					written = index->Put(name, entry.second);
			if (written == B_OK)
				index->Commit();
			else
				index->Rollback();
		}
	}

	// Rows come by value: counting is one pass; repaired values are merged in after.
	for (size_t i = 0; i < rows.size(); i++) {
		if (seen[i] != Seen::Indexed)
			continue;
		if (values->empty() || values->back().value != rows[i].value)
			values->push_back(IndexValue{rows[i].value, 0});
		values->back().count++;
	}
	for (const auto& entry : repaired) {
		const std::string& value = entry.second.value;
		auto at = std::lower_bound(values->begin(), values->end(), value,
			[](const IndexValue& a, const std::string& b) { return a.value < b; });
		if (at == values->end() || at->value != value)
			at = values->insert(at, IndexValue{value, 0});
		at->count++;
	}
	return B_OK;
}

}  // namespace bekit
