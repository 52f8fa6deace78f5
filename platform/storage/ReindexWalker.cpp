#include "ReindexWalker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <Errors.h>
#include <OS.h>

#include "AttrStore.h"
#include "DirectoryCursor.h"
#include "HostPaths.h"
#include "index/IndexedValue.h"
#include "IndexLock.h"
#include "KillPoint.h"
#include "KitAssert.h"
#include "VolumePresence.h"

namespace bekit {

namespace {

// A transaction holds the database's write lock: it ends after this many files or this
// long, whichever comes first, so that other writers wait briefly at most.
const int kFilesPerTransaction = 4000;
const bigtime_t kTransactionTime = 200000;
const size_t kJobsPerRound = 8192;

}  // namespace

void ReindexWalker::Fail(const std::string& path, status_t status, bool fatal)
{
	if (fOnError)
		fOnError(path.c_str(), status);
	if (fatal && fStatus == B_OK)
		fStatus = status;
}

ReindexWalker::VolumeWork* ReindexWalker::WorkFor(const std::string& path)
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
	if (!VolumePresence::Online(*volume, true)) {
		// Its files are not there: nothing read, nothing dropped.
		Fail(volume->root, B_VOLUME_OFFLINE, true);
		return nullptr;
	}
	status_t status = AttrIndex::Open(*volume, false, &work.index);
	if (status == B_OK)
		status = work.index->ListIndexes(&work.indexes);
	std::string scope = PathIsWithin(fTop, volume->root) ? fTop : volume->root;
	if (status == B_OK)
		status = work.index->Intend(scope, fRecursive || scope != fTop, &work.intent);
	if (status != B_OK) {
		work.index.reset();
		Fail(volume->database, status, true);
		return nullptr;
	}
	return &work;
}

void ReindexWalker::Read(FileJob* job)
{
	if (job->kind != FileJob::kRead)
		return;
	job->readAt = system_time();
	AttrStore store(-1, job->path);
	std::string list;
	job->status = store.RawList(&list);
	job->kept = store.ReadsKept();
	// Read again under the walk's write lock: a renamed file's kept values move with it.
	if (job->status == B_OK && job->kept && job->reread)
		job->status = store.AdoptKept();
	if (job->status != B_OK)
		return;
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
	job->found.assign(job->work->indexes.size(), Found());
	for (size_t i = 0; i < job->work->indexes.size(); i++) {
		const char* name = job->work->indexes[i].name.c_str();
		Found& found = job->found[i];
		if (!listed(AttrStore::ValueKey(name)))
			continue;
		found.type = B_STRING_TYPE;
		found.status = store.Get(name, &found.value);
		if (found.status == B_OK && listed(AttrStore::TypeKey(name)))
			found.status = store.GetType(name, &found.type);
		found.present = found.status == B_OK;
	}
}

void ReindexWalker::Apply(FileJob* job)
{
	const std::string& path = job->path;
	VolumeWork* work = job->work;
	if (job->status != B_OK) {
		Fail(path, job->status, false);
		return;
	}
	const std::vector<std::pair<std::string, IndexRow>>& before = job->before;
	status_t status;
	BEKIT_ASSERT(work->index->LockHeld());
	if (!work->transaction) {
		status = work->transaction.emplace(work->index).Status();
		work->begun = system_time();
		if (status != B_OK) {
			work->transaction.reset();
			Fail(path, status, true);
			return;
		}
	}
	if (job->kind == FileJob::kRead && job->kept) {
		job->reread = true;
		Read(job);
		if (job->status != B_OK) {
			Fail(path, job->status, false);
			return;
		}
	}
	if (job->kind != FileJob::kRead) {
		int64 dropped = int64(job->held);
		status = job->kind == FileJob::kDrop
			? work->index->DropPath(path)
			: DirectoryRows::DropBelow(*work->index, path, &dropped);
		if (status != B_OK)
			Fail(path, status, true);
		else if (fStats)
			fStats->dropped += dropped;
		Count(work, path);
		return;
	}
	// Read before this transaction took the write lock, the file may have been written
	// through the kit since (its writers change files only while they hold that lock):
	// read again, now that no kit writer can.
	if (job->readAt < work->begun) {
		struct stat st;
		if (lstat(path.c_str(), &st) == 0 && !job->stamp.Same(st)) {
			job->stamp = FileStamp::Of(st, FileStamp::Now());
			Read(job);
			if (job->status != B_OK) {
				Fail(path, job->status, false);
				return;
			}
		}
	}
	bool failed = false;
	for (size_t i = 0; i < work->indexes.size(); i++) {
		const IndexDescription& index = work->indexes[i];
		const Found& found = job->found[i];
		const IndexRow* old = nullptr;
		for (const auto& entry : before)
			if (entry.first == index.name)
				old = &entry.second;
		if (!found.present && found.status != B_OK && found.status != B_ENTRY_NOT_FOUND) {
			Fail(path, found.status, false);
			failed = true;
			// A value refused to this user keeps its row, but not the row's word on its
			// bytes: a reader on the keeper's word then reads the file, and is refused too.
			if (old && old->tail != IndexRow::Tail::Unknown) {
				IndexRow unknown = *old;
				unknown.path = path;
				unknown.tail = IndexRow::Tail::Unknown;
				if ((status = work->index->Put(index.name, unknown)) != B_OK)
					Fail(path, status, true);
			}
			continue;
		}
		IndexRow row;
		bool wanted = found.present && IndexedValue::TypeFits(index.type, found.type);
		if (wanted) {
			row.path = path;
			row.inode = int64(job->inode);
			IndexedValue::SetValue(&row, found.type, found.value);
			if (old && old->inode == row.inode && old->type == row.type && old->value == row.value
				&& old->tail == row.tail)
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
		if (status != B_OK) {
			Fail(path, status, true);
			failed = true;
		}
	}
	if (!failed) {
		// The rows now are what the file held when the stamp was taken, or later.
		status = work->index->PutStamp(path, job->stamp);
		if (status != B_OK)
			Fail(path, status, true);
	}
	Count(work, path);
}

void ReindexWalker::Count(VolumeWork* work, const std::string& path)
{
	status_t status;
	if (++work->pending >= kFilesPerTransaction
		|| (work->pending % 64 == 0 && system_time() - work->begun > kTransactionTime)) {
		KillPoint("row");
		status = work->transaction->Commit();
		if (status != B_OK)
			Fail(path, status, true);
		else
			KillPoint("commit");
		work->transaction.reset();
		work->pending = 0;
	}
}

void ReindexWalker::Visit(const std::string& path, ino_t inode, bool isDirectory,
	DirectoryRows::Held* held)
{
	if (fStats)
		fStats->files++;
	if (!DirectoryCursor::PathFits(path)) {
		// Rows are found again by path, which no call takes this long: said, not indexed.
		// Of the directories, the topmost such on its branch stands for those below it.
		if (!isDirectory || DirectoryCursor::PathFits(ParentPath(path)))
			Fail(path, B_NAME_TOO_LONG, false);
		return;
	}
	VolumeWork* work = WorkFor(path);
	if (!work)
		return;
	FileJob job;
	int64 taken = FileStamp::Now();
	struct stat st;
	if (lstat(path.c_str(), &st) != 0) {
		// Gone since the listing.
		if (held && (held->stamped || !held->rows.empty())) {
			job.kind = FileJob::kDrop;
			job.path = path;
			job.work = work;
			job.held = held->rows.size();
			Push(std::move(job));
		}
		return;
	}
	// Without stamps (an index that cannot keep them, or `force`) every file is read; so is
	// one with a row that does not know its bytes' tail (an older build's), to learn it.
	if (held && !fForce && held->stamped && held->stamp.Spares(st)
		&& std::none_of(held->rows.begin(), held->rows.end(),
			[](const auto& row) { return row.second.tail == IndexRow::Tail::Unknown; })) {
		if (fStats)
			fStats->skipped++;
		return;
	}
	job.stamp = FileStamp::Of(st, taken);
	// Read again only because its stamp was too fresh to trust: what tagwright vouched for
	// still stands.
	job.stamp.tagged = held && held->stamped && held->stamp.tagged && held->stamp.Same(st);
	job.path = path;
	job.inode = inode;
	job.work = work;
	if (held)
		job.before = std::move(held->rows);
	Push(std::move(job));
}

void ReindexWalker::Push(FileJob&& job)
{
	fJobs.push_back(std::move(job));
	if (fJobs.size() >= kJobsPerRound)
		Drain(false);
}

void ReindexWalker::DropGone(VolumeWork* work, const std::string& dir,
	DirectoryRows::Entries& unseen, const std::set<std::string>& below,
	const std::vector<std::string>& descended)
{
	struct stat st;
	for (auto& [leaf, held] : unseen) {
		std::string path = JoinPath(dir, leaf);
		if (lstat(path.c_str(), &st) == 0)
			continue;  // made since the listing: the next run reads it
		FileJob job;
		job.kind = FileJob::kDrop;
		job.path = std::move(path);
		job.work = work;
		job.held = held.rows.size();
		Push(std::move(job));
	}
	// Rows below an entry the walk did not enter: gone with it, or it is no longer a
	// directory. A directory it could not enter keeps them.
	for (const std::string& leaf : below) {
		if (std::binary_search(descended.begin(), descended.end(), leaf))
			continue;
		std::string path = JoinPath(dir, leaf);
		if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
			continue;
		FileJob job;
		job.kind = FileJob::kDropBelow;
		job.path = std::move(path);
		job.work = work;
		Push(std::move(job));
	}
}

void ReindexWalker::VisitAlone(const std::string& path, ino_t inode, bool isDirectory)
{
	VolumeWork* work = DirectoryCursor::PathFits(path) ? WorkFor(path) : nullptr;
	DirectoryRows::Held held;
	if (work) {
		IndexLock lock(*work->index);
		status_t status = DirectoryRows::ReadOne(*work->index, path, !fForce, &held);
		if (status != B_OK) {
			Fail(path, status, true);
			return;
		}
	}
	Visit(path, inode, isDirectory, work ? &held : nullptr);
}

void ReindexWalker::DropMissingTop()
{
	// The top is gone: its rows, and those of its entries (with `recursive`, of its tree).
	VolumeWork* work = WorkFor(fTop);
	if (!work)
		return;
	DirectoryRows::Held top;
	DirectoryRows::Entries entries;
	std::set<std::string> below;
	status_t status;
	{
		IndexLock lock(*work->index);
		status = DirectoryRows::ReadOne(*work->index, fTop, false, &top);
		if (status == B_OK)
			status = DirectoryRows::Read(*work->index, fTop, false, &entries,
				fRecursive ? &below : nullptr);
	}
	if (status != B_OK) {
		Fail(fTop, status, true);
		return;
	}
	if (!top.rows.empty())
		entries.emplace(std::string(), std::move(top));  // JoinPath(fTop, "") is fTop
	DropGone(work, fTop, entries, below, {});
	Drain(true);
}

ReindexWalker::~ReindexWalker()
{
	if (fReader.joinable())
		fReader.join();
}

// Reads the attributes of jobs[0..count) on up to 8 threads: system calls on independent
// files.
void ReindexWalker::ReadAll(FileJob* jobs, size_t count)
{
	size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
	if (count < 256)
		threads = 1;
	std::atomic<size_t> next(0);
	auto reader = [&]() {
		for (;;) {
			size_t first = next.fetch_add(64);
			if (first >= count)
				return;
			size_t last = std::min(first + 64, count);
			for (size_t i = first; i < last; i++)
				Read(&jobs[i]);
		}
	};
	std::vector<std::thread> pool;
	for (size_t t = 1; t < threads; t++)
		pool.emplace_back(reader);
	reader();
	for (std::thread& thread : pool)
		thread.join();
}

void ReindexWalker::Drain(bool last)
{
	// A round is read in the background while the round before it goes into the index,
	// which is written from this thread alone, in walk order.
	std::vector<FileJob> ready = std::move(fInFlight);
	std::thread readyReader = std::move(fReader);
	fInFlight = std::move(fJobs);
	fJobs.clear();
	if (!fInFlight.empty()) {
		FileJob* jobs = fInFlight.data();
		size_t count = fInFlight.size();
		fReader = std::thread([jobs, count]() { ReadAll(jobs, count); });
	}
	if (readyReader.joinable())
		readyReader.join();
	ApplyAll(&ready);
	if (last) {
		if (fReader.joinable())
			fReader.join();
		ApplyAll(&fInFlight);
		fInFlight.clear();
	}
}

void ReindexWalker::ApplyAll(std::vector<FileJob>* jobs)
{
	for (FileJob& job : *jobs) {
		IndexLock lock(*job.work->index);
		Apply(&job);
	}
	jobs->clear();
}

bool ReindexWalker::WalkDirectory(DirectoryCursor& cursor, const std::string& dir, bool descend)
{
	// In name order, so that the index takes its rows in key order.
	std::vector<DirectoryCursor::Entry> children;
	status_t status = cursor.List(&children);
	if (status != B_OK) {
		Fail(dir, status, dir == fTop);
		return true;
	}
	// What the index holds here; each entry the listing shows is taken out, so what is left
	// belongs to entries that are gone.
	VolumeWork* work = WorkFor(dir);
	DirectoryRows::Entries held;
	std::set<std::string> below;
	if (work) {
		IndexLock lock(*work->index);
		status = DirectoryRows::Read(*work->index, dir, !fForce, &held, descend ? &below : nullptr);
		if (status != B_OK) {
			Fail(dir, status, true);
			return false;
		}
	}
	std::vector<std::string> subdirectories;
	for (const DirectoryCursor::Entry& child : children) {
		std::string path = JoinPath(dir, child.name);
		unsigned char type = child.type;
		if (type == DT_UNKNOWN) {
			struct stat st;
			if (cursor.Stat(child.name, &st, false) != B_OK)
				continue;  // gone since the listing: left in `held`, dropped below
			type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
		}
		DirectoryRows::Held entry;
		bool known = false;
		if (auto found = held.find(child.name); found != held.end()) {
			entry = std::move(found->second);
			held.erase(found);
			known = true;
		}
		if (type == DT_LNK)
			continue;  // a node the walk passes over; its rows are left as they are
		if (WorkFor(path) == work)
			Visit(path, child.inode, type == DT_DIR, known ? &entry : nullptr);
		else
			VisitAlone(path, child.inode, type == DT_DIR);  // the root of another volume
		if (type == DT_DIR && descend)
			subdirectories.push_back(child.name);
	}
	if (work)
		DropGone(work, dir, held, below, subdirectories);
	for (const std::string& name : subdirectories) {
		std::string path = JoinPath(dir, name);
		status = cursor.Enter(name);
		if (status != B_OK) {
			Fail(path, status, false);
			continue;
		}
		if (!WalkDirectory(cursor, path, true))
			return false;
		status = cursor.Leave();
		if (status != B_OK) {
			// Moved during the walk: the rest of the tree cannot be found from here.
			Fail(dir, status, false);
			return false;
		}
	}
	return true;
}

status_t ReindexWalker::Run(bool exists, bool isDirectory)
{
	if (exists) {
		struct stat st;
		if (lstat(fTop.c_str(), &st) == 0)
			VisitAlone(fTop, st.st_ino, S_ISDIR(st.st_mode));
		DirectoryCursor cursor;
		status_t status = isDirectory ? cursor.Open(fTop) : B_OK;
		if (status != B_OK)
			Fail(fTop, status, true);
		else if (isDirectory)
			WalkDirectory(cursor, fTop, fRecursive);
		else if (fRecursive && WorkFor(fTop)) {
			// A tree named that may have become a file: nothing is below it now.
			FileJob job;
			job.kind = FileJob::kDropBelow;
			job.path = fTop;
			job.work = WorkFor(fTop);
			Push(std::move(job));
		}
		Drain(true);
	} else
		DropMissingTop();
	for (auto& [volume, work] : fWork) {
		if (!work.index)
			continue;
		IndexLock lock(*work.index);
		if (!work.transaction && work.transaction.emplace(work.index).Status() != B_OK)
			work.transaction.reset();
		// The walk is done: its intent goes with the last commit.
		if (work.transaction) {
			status_t status = work.index->Fulfil(work.intent);
			KillPoint("row");
			if (status == B_OK)
				status = work.transaction->Commit();
			else
				work.transaction->Rollback();
			if (status != B_OK)
				Fail(volume->database, status, true);
			else
				KillPoint("commit");
			work.transaction.reset();
		}
	}
	if (!exists && fStatus == B_OK)
		return B_ENTRY_NOT_FOUND;
	return fStatus;
}

}  // namespace bekit
