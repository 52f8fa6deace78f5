#include "IndexSync.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>

#include "AttrIndex.h"
#include "AttrStore.h"
#include "HostPaths.h"
#include "index/IndexedValue.h"
#include "index/KeptTable.h"
#include "IndexLock.h"
#include "IndexTransaction.h"
#include "IntentProtocol.h"
#include "KillPoint.h"
#include "Reindex.h"
#include "VolumePresence.h"
#include "VolumeTable.h"

namespace bekit {

namespace {

// The volume's index when it has one; B_OK with a null index when it has none.
status_t IndexFor(const std::string& path, std::shared_ptr<AttrIndex>* index)
{
	index->reset();
	// Per write: the recent table settles an open index; anything else is asked again of
	// the current table.
	{
		auto recent = VolumeTable::Recent();
		const VolumeInfo* volume = recent->ForPath(path);
		if (volume && AttrIndex::Open(*volume, false, index) == B_OK) {
			// A writer records what the volume is, for telling it offline later
			// (VolumePresence.h; looked at once a second).
			VolumePresence::Online(*volume, true);
			return B_OK;
		}
		index->reset();
	}
	auto table = VolumeTable::Current();
	const VolumeInfo* volume = table->ForPath(path);
	if (!volume || !AttrIndex::Exists(*volume))
		return B_OK;
	status_t status = AttrIndex::Open(*volume, false, index);
	if (status == B_OK)
		VolumePresence::Online(*volume, true);
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

// Orders the writes of one node from several threads (by its path, in stripes).
std::mutex& NodeLock(const std::string& path)
{
	// Many, so that writers of different nodes hardly ever meet in one.
	static std::mutex sLocks[1024];
	return sLocks[std::hash<std::string>()(path) % 1024];
}

// What to put back should the index refuse a write of name, and whether a type record
// may stand beside the value. A name the node does not hold costs one listing.
status_t TakeSnapshot(const AttrStore& store, const char* name, AttrStore::Snapshot* before,
	bool* typeRecordMayExist)
{
	bool valueExists = true, typeRecordExists = true;
	if (store.Probe(name, &valueExists, &typeRecordExists) != B_OK)
		valueExists = typeRecordExists = true;
	*typeRecordMayExist = typeRecordExists;
	if (!valueExists) {
		before->exists = false;
		return B_OK;
	}
	status_t status = store.Take(name, before);
	if (status == B_OK && !before->exists)
		*typeRecordMayExist = true;  // gone since the listing: decide as without one
	return status;
}

int64 InodeOf(const std::string& path, int fd)
{
	struct stat st;
	if ((fd >= 0 ? fstat(fd, &st) : lstat(path.c_str(), &st)) != 0)
		return 0;
	return int64(st.st_ino);
}

}  // namespace

status_t IndexSync::WriteAttr(const std::string& path, int fd, const char* name, type_code type,
	const std::string& value, int64* inodeCache, uint64* verdict)
{
	AttrStore store(fd, path, verdict);
	std::shared_ptr<AttrIndex> index;
	status_t status = IndexFor(path, &index);
	if (status != B_OK)
		return status;
	type_code indexType = 0;
	if (index) {
		status = index->IndexType(name, &indexType);
		if (status == B_ENTRY_NOT_FOUND)
			index.reset();
		else if (status != B_OK)
			return status;
	}
	if (!index) {
		bool valueExists, typeRecordExists = true;
		if (type == B_STRING_TYPE && store.Probe(name, &valueExists, &typeRecordExists) != B_OK)
			typeRecordExists = true;
		return store.Set(name, type, value, typeRecordExists);
	}

	IndexRow row;
	bool fits = IndexedValue::TypeFits(indexType, type);
	if (fits) {
		row.path = path;
		if (inodeCache && fd >= 0) {
			if (*inodeCache == 0)
				*inodeCache = InodeOf(path, fd);
			row.inode = *inodeCache;
		} else
			row.inode = InodeOf(path, fd);
		IndexedValue::SetValue(&row, type, value);
	}

	// Inside a transaction this process holds open, the row waits for its commit: threads
	// writing different nodes then overlap, and writes to one node keep their order by a
	// lock of the node's own. Whoever opened the transaction keeps it open until such
	// writes have returned, and learns of a row that failed from its Commit.
	// What to put back should the index refuse the change.
	AttrStore::Snapshot before;
	bool written = false;
	bool typeRecordMayExist = true;
	if (index->InTransaction()) {
		std::lock_guard<std::mutex> nodeGuard(NodeLock(path));
		status = TakeSnapshot(store, name, &before, &typeRecordMayExist);
		if (status != B_OK)
			return status;
		status = store.Set(name, type, value, typeRecordMayExist);
		KillPoint("attr");
		if (status == B_OK)
			status = fits ? index->PutLater(name, row) : index->DropLater(name, path);
		if (status == B_OK)
			return B_OK;
		if (status != B_NOT_ALLOWED) {
			store.Restore(name, before);
			return status;
		}
		// The transaction ended meanwhile: the row goes in on its own, below.
		written = true;
	} else {
		status = TakeSnapshot(store, name, &before, &typeRecordMayExist);
		if (status != B_OK)
			return status;
	}

	auto setValue = [&]() -> status_t {
		if (written)
			return B_OK;
		written = true;
		return store.Set(name, type, value, typeRecordMayExist);
	};
	auto putRow = [&]() -> status_t {
		return fits ? index->Put(name, row) : index->Drop(name, path);
	};
	IndexLock lock(*index);
	IntentProtocol::Write write;
	write.intents = {{path, false}};
	write.change = {{setValue, "attr"}, {putRow}};
	write.undo = [&]() {
		if (written)
			store.Restore(name, before);
	};
	write.fulfilKillPoint = "row";
	write.commitKillPoint = "commit";
	return IntentProtocol::Run(lock, write);
}

status_t IndexSync::RemoveAttr(const std::string& path, int fd, const char* name, uint64* verdict)
{
	AttrStore store(fd, path, verdict);
	std::shared_ptr<AttrIndex> index;
	status_t status = IndexFor(path, &index);
	if (status != B_OK)
		return status;
	if (index) {
		type_code indexType;
		status = index->IndexType(name, &indexType);
		if (status == B_ENTRY_NOT_FOUND)
			index.reset();
		else if (status != B_OK)
			return status;
	}
	if (!index)
		return store.Remove(name);

	AttrStore::Snapshot before;
	status = store.Take(name, &before);
	if (status != B_OK)
		return status;
	if (!before.exists)
		return B_ENTRY_NOT_FOUND;
	bool removed = false;
	auto removeValue = [&]() -> status_t {
		removed = true;
		return store.Remove(name);
	};
	auto dropRow = [&]() -> status_t { return index->Drop(name, path); };
	IndexLock lock(*index);
	IntentProtocol::Write write;
	write.intents = {{path, false}};
	write.change = {{removeValue, "attr"}, {dropRow}};
	write.undo = [&]() {
		if (removed)
			store.Restore(name, before);
	};
	write.fulfilKillPoint = "row";
	write.commitKillPoint = "commit";
	return IntentProtocol::Run(lock, write);
}

status_t IndexSync::RemoveEntry(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return StatusFromErrno(errno);
	bool isDirectory = S_ISDIR(st.st_mode);
	std::shared_ptr<AttrIndex> index;
	status_t status = IndexFor(path, &index);
	if (status != B_OK)
		return status;
	auto removeNode = [&]() -> status_t {
		if ((isDirectory ? rmdir(path.c_str()) : unlink(path.c_str())) != 0)
			return errno == ENOTEMPTY || errno == EEXIST ? B_DIRECTORY_NOT_EMPTY
														 : StatusFromErrno(errno);
		return B_OK;
	};
	if (!index)
		return removeNode();
	// The node is gone once removed: should the commit fail, queries drop the stale entries
	// themselves and the intent has the next opening of the index drop them for good.
	IndexLock lock(*index);
	auto dropRows = [&]() -> status_t {
		return isDirectory ? index->DropTree(path) : index->DropPath(path);
	};
	auto dropKept = [&]() -> status_t { return KeptTable(lock).DropTree(path); };
	IntentProtocol::Write write;
	write.intents = {{path, true}};
	write.change = {{dropRows}, {dropKept}, {removeNode}, {{}, "attr"}};
	write.settled = true;
	return IntentProtocol::Run(lock, write);
}

status_t IndexSync::RenameEntry(const std::string& from, const std::string& to, bool clobber)
{
	if (from == to)
		return B_OK;
	struct stat st;
	if (lstat(from.c_str(), &st) != 0)
		return StatusFromErrno(errno);
	bool targetExists = lstat(to.c_str(), &st) == 0;
	if (targetExists && !clobber)
		return B_FILE_EXISTS;
	auto table = VolumeTable::Current();
	const VolumeInfo* fromVolume = table->ForPath(from);
	const VolumeInfo* toVolume = table->ForPath(to);
	auto doRename = [&]() -> status_t {
		int result = clobber
			? rename(from.c_str(), to.c_str())
			: renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
		if (result != 0)
			return StatusFromErrno(errno);
		return B_OK;
	};

	std::shared_ptr<AttrIndex> fromIndex;
	status_t status = IndexFor(from, &fromIndex);
	if (status != B_OK)
		return status;
	if (fromVolume == toVolume) {
		if (!fromIndex)
			return doRename();
		bool renamed = false;
		auto dropTarget = [&]() -> status_t {
			return targetExists ? fromIndex->DropTree(to) : B_OK;
		};
		auto moveRows = [&]() -> status_t { return fromIndex->MoveTree(from, to); };
		auto renameNode = [&]() -> status_t {
			status_t renaming = doRename();
			renamed = renaming == B_OK;
			return renaming;
		};
		IndexLock lock(*fromIndex);
		IntentProtocol::Write write;
		write.intents = {{from, true}, {to, true}};
		write.change = {{dropTarget}, {moveRows}, {renameNode}, {{}, "attr"}};
		write.undo = [&]() {
			if (renamed)
				rename(to.c_str(), from.c_str());
		};
		return IntentProtocol::Run(lock, write);
	}

	// Between volumes: the old volume forgets the tree, the new one reads it from disk.
	std::shared_ptr<AttrIndex> toIndex;
	if (IndexFor(to, &toIndex) != B_OK)
		toIndex.reset();
	int64 fromIntent = 0, toIntent = 0;
	if (fromIndex)
		fromIndex->Intend(from, true, &fromIntent);
	if (toIndex)
		toIndex->Intend(to, true, &toIntent);
	status = doRename();
	if (status != B_OK) {
		if (fromIndex)
			fromIndex->Fulfil(fromIntent);
		if (toIndex)
			toIndex->Fulfil(toIntent);
		return status;
	}
	KillPoint("attr");
	if (fromIndex) {
		IndexTransaction transaction(*fromIndex);
		if (transaction.Status() == B_OK) {
			fromIndex->DropTree(from);
			fromIndex->Fulfil(fromIntent);
			transaction.Commit();
		}
	}
	if (toIndex) {
		status = Reindex(to.c_str(), true);
		if (status == B_OK)
			toIndex->Fulfil(toIntent);
		else
			fprintf(stderr, "bekit: index of %s not brought up to date: %s\n", to.c_str(),
				bekit_status_description(status));
	}
	return B_OK;
}

}  // namespace bekit
