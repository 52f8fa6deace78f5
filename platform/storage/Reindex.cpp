#include "Reindex.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <AttrIndex.h>
#include <AttrStore.h>
#include <Errors.h>
#include <HostPaths.h>
#include <VolumeTable.h>

namespace bekit {

namespace {

const int kFilesPerTransaction = 4000;

struct VolumeWork {
	std::shared_ptr<AttrIndex> index;
	std::vector<IndexDescription> indexes;
	// What the index held under the reindexed path, by path; entries are erased as their
	// files are seen, so what is left at the end belongs to files that are gone.
	std::unordered_map<std::string, std::vector<std::pair<std::string, IndexRow>>> existing;
	int pending = 0;
	bool open = false;
};

class Walker {
public:
	Walker(const std::string& top, bool recursive, ReindexStats* stats,
		const std::function<void(const char*, status_t)>& onError)
		: fTop(top), fRecursive(recursive), fStats(stats), fOnError(onError),
		  fTable(VolumeTable::Current()), fStatus(B_OK)
	{
	}

	status_t Run(bool exists, bool isDirectory);

private:
	VolumeWork* WorkFor(const std::string& path);
	void Visit(const std::string& path, ino_t inode);
	void WalkDirectory(const std::string& dir, bool descend);
	void Fail(const std::string& path, status_t status, bool fatal)
	{
		if (fOnError)
			fOnError(path.c_str(), status);
		if (fatal && fStatus == B_OK)
			fStatus = status;
	}
	bool InScope(const std::string& path) const;

	std::string fTop;
	bool fRecursive;
	bool fTopIsDirectory = false;
	ReindexStats* fStats;
	const std::function<void(const char*, status_t)>& fOnError;
	std::shared_ptr<const VolumeTable> fTable;
	std::map<const VolumeInfo*, VolumeWork> fWork;
	status_t fStatus;
};

VolumeWork* Walker::WorkFor(const std::string& path)
{
	const VolumeInfo* volume = fTable->ForPath(path);
	if (!volume)
		return nullptr;
	auto found = fWork.find(volume);
	if (found != fWork.end())
		return found->second.index ? &found->second : nullptr;
	VolumeWork& work = fWork[volume];
	if (!AttrIndex::Exists(*volume))
		return nullptr;
	status_t status = AttrIndex::Open(*volume, false, &work.index);
	if (status == B_OK)
		status = work.index->ListIndexes(&work.indexes);
	std::string scope = PathIsWithin(fTop, volume->root) ? fTop : volume->root;
	if (status == B_OK)
		status = work.index->RowsUnder(scope, [&](const std::string& attr, const IndexRow& row) {
			work.existing[row.path].emplace_back(attr, row);
		});
	if (status != B_OK) {
		work.index.reset();
		Fail(volume->database, status, true);
		return nullptr;
	}
	return &work;
}

bool Walker::InScope(const std::string& path) const
{
	if (fRecursive)
		return true;
	if (path == fTop)
		return true;
	return fTopIsDirectory && ParentPath(path) == fTop;
}

void Walker::Visit(const std::string& path, ino_t inode)
{
	if (fStats)
		fStats->files++;
	VolumeWork* work = WorkFor(path);
	if (!work)
		return;
	AttrStore store(-1, path);
	std::string list;
	status_t status = store.RawList(&list);
	if (status != B_OK) {
		Fail(path, status, false);
		return;
	}
	auto previous = work->existing.find(path);
	std::vector<std::pair<std::string, IndexRow>> before;
	if (previous != work->existing.end()) {
		before = std::move(previous->second);
		work->existing.erase(previous);
	}
	if (!work->open) {
		status = work->index->Begin();
		if (status != B_OK) {
			Fail(path, status, true);
			return;
		}
		work->open = true;
	}
	auto listed = [&list](const std::string& key) {
		size_t start = 0;
		while (start < list.size()) {
			size_t length = strlen(list.c_str() + start);
			if (length == key.size() && list.compare(start, length, key) == 0)
				return true;
			start += length + 1;
		}
		return false;
	};
	for (const IndexDescription& index : work->indexes) {
		const char* name = index.name.c_str();
		const IndexRow* old = nullptr;
		for (const auto& entry : before)
			if (entry.first == index.name)
				old = &entry.second;
		IndexRow row;
		bool wanted = false;
		if (listed(AttrStore::ValueKey(name))) {
			std::string value;
			type_code type = B_STRING_TYPE;
			status = store.Get(name, &value);
			if (status == B_OK && listed(AttrStore::TypeKey(name)))
				status = store.GetType(name, &type);
			if (status == B_OK && AttrIndex::TypeFits(index.type, type)) {
				row.path = path;
				row.inode = int64(inode);
				row.type = type;
				row.value = AttrIndex::Normalize(type, value);
				wanted = true;
			} else if (status != B_OK && status != B_ENTRY_NOT_FOUND) {
				Fail(path, status, false);
				continue;
			}
		}
		if (wanted) {
			if (old && old->inode == row.inode && old->type == row.type && old->value == row.value)
				continue;
			status = work->index->Put(index.name, row);
			if (status == B_OK && fStats)
				fStats->entries++;
		} else if (old) {
			status = work->index->Drop(index.name, path);
			if (status == B_OK && fStats)
				fStats->dropped++;
		} else
			continue;
		if (status != B_OK)
			Fail(path, status, true);
	}
	if (++work->pending >= kFilesPerTransaction) {
		status = work->index->Commit();
		if (status != B_OK)
			Fail(path, status, true);
		work->open = false;
		work->pending = 0;
	}
}

void Walker::WalkDirectory(const std::string& dir, bool descend)
{
	DIR* stream = opendir(dir.c_str());
	if (!stream) {
		Fail(dir, StatusFromErrno(errno), dir == fTop);
		return;
	}
	// In name order, so that the index takes its rows in key order.
	struct Child {
		std::string name;
		ino_t inode;
		unsigned char type;
	};
	std::vector<Child> children;
	while (struct dirent* d = readdir(stream)) {
		if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
			continue;
		children.push_back(Child{d->d_name, d->d_ino, d->d_type});
	}
	closedir(stream);
	std::sort(children.begin(), children.end(),
		[](const Child& a, const Child& b) { return a.name < b.name; });
	std::vector<std::string> subdirectories;
	for (const Child& child : children) {
		std::string path = JoinPath(dir, child.name);
		unsigned char type = child.type;
		if (type == DT_UNKNOWN) {
			struct stat st;
			if (lstat(path.c_str(), &st) != 0)
				continue;
			type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
		}
		if (type == DT_LNK)
			continue;
		Visit(path, child.inode);
		if (type == DT_DIR && descend)
			subdirectories.push_back(path);
	}
	for (const std::string& sub : subdirectories)
		WalkDirectory(sub, true);
}

status_t Walker::Run(bool exists, bool isDirectory)
{
	fTopIsDirectory = isDirectory;
	if (exists) {
		struct stat st;
		if (lstat(fTop.c_str(), &st) == 0)
			Visit(fTop, st.st_ino);
		if (isDirectory)
			WalkDirectory(fTop, fRecursive);
	} else
		WorkFor(fTop);
	for (auto& [volume, work] : fWork) {
		if (!work.index)
			continue;
		std::lock_guard<std::recursive_mutex> guard(work.index->Mutex());
		if (!work.open && !work.existing.empty()) {
			if (work.index->Begin() == B_OK)
				work.open = true;
		}
		for (const auto& [path, rows] : work.existing) {
			if (!InScope(path))
				continue;
			struct stat st;
			if (lstat(path.c_str(), &st) == 0)
				continue;  // a node the walk passes over (a link); left as it is
			if (work.index->DropPath(path) == B_OK && fStats)
				fStats->dropped += int64(rows.size());
		}
		if (work.open) {
			status_t status = work.index->Commit();
			if (status != B_OK)
				Fail(volume->database, status, true);
			work.open = false;
		}
	}
	if (!exists && fStatus == B_OK)
		return B_ENTRY_NOT_FOUND;
	return fStatus;
}

}  // namespace

status_t Reindex(const char* path, bool recursive, ReindexStats* stats,
	const std::function<void(const char* path, status_t status)>& onError)
{
	if (!path || !path[0])
		return B_BAD_VALUE;
	std::string host = HostPathFor(path, true);
	char resolved[PATH_MAX];
	std::string top = realpath(host.c_str(), resolved) ? std::string(resolved)
		: CanonicalEntryPath(host);
	struct stat st;
	bool exists = lstat(top.c_str(), &st) == 0;
	Walker walker(top, recursive, stats, onError);
	return walker.Run(exists, exists && S_ISDIR(st.st_mode));
}

}  // namespace bekit
