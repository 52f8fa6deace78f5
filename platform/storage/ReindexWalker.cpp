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

#include <AttrStore.h>
#include <DirectoryCursor.h>
#include <Errors.h>
#include <HostPaths.h>
#include <IndexLock.h>
#include <KillPoint.h>
#include <KitAssert.h>

namespace bekit {

namespace {

const int kFilesPerTransaction = 4000;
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
	status_t status = AttrIndex::Open(*volume, false, &work.index);
	if (status == B_OK)
		status = work.index->ListIndexes(&work.indexes);
	std::string scope = PathIsWithin(fTop, volume->root) ? fTop : volume->root;
	if (status == B_OK)
		status = work.index->Intend(scope, fRecursive || scope != fTop, &work.intent);
	if (status == B_OK)
		status = work.index->RowsUnder(scope, [&](const std::string& attr, const IndexRow& row) {
			work.existing[row.path].emplace_back(attr, row);
		});
	// Without stamps (an index that cannot keep them) every file is read.
	if (status == B_OK && !fForce)
		work.index->StampsUnder(scope, [&](const std::string& key, const FileStamp& stamp) {
			work.stamps.emplace(key, stamp);
		});
	if (status != B_OK) {
		work.index.reset();
		Fail(volume->database, status, true);
		return nullptr;
	}
	return &work;
}

bool ReindexWalker::InScope(const std::string& path) const
{
	if (fRecursive)
		return true;
	if (path == fTop)
		return true;
	return fTopIsDirectory && ParentPath(path) == fTop;
}

void ReindexWalker::Read(FileJob* job)
{
	AttrStore store(-1, job->path);
	std::string list;
	job->status = store.RawList(&list);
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
	job->found.resize(job->work->indexes.size());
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
	auto previous = work->existing.find(path);
	std::vector<std::pair<std::string, IndexRow>> before;
	if (previous != work->existing.end()) {
		before = std::move(previous->second);
		work->existing.erase(previous);
	}
	BEKIT_ASSERT(work->index->LockHeld());
	status_t status;
	if (!work->transaction) {
		status = work->transaction.emplace(work->index).Status();
		if (status != B_OK) {
			work->transaction.reset();
			Fail(path, status, true);
			return;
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
			continue;
		}
		IndexRow row;
		bool wanted = found.present && AttrIndex::TypeFits(index.type, found.type);
		if (wanted) {
			row.path = path;
			row.inode = int64(job->inode);
			row.type = found.type;
			row.value = AttrIndex::Normalize(found.type, found.value);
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
	if (++work->pending >= kFilesPerTransaction) {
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

void ReindexWalker::Visit(const std::string& path, ino_t inode, bool isDirectory)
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
	if (lstat(path.c_str(), &st) != 0)
		return;  // gone meanwhile: its rows are dropped at the end
	auto stamp = work->stamps.find(path);
	if (stamp != work->stamps.end() && stamp->second.Spares(st)) {
		work->existing.erase(path);
		if (fStats)
			fStats->skipped++;
		return;
	}
	job.stamp = FileStamp::Of(st, taken);
	job.path = path;
	job.inode = inode;
	job.work = work;
	fJobs.push_back(std::move(job));
	if (fJobs.size() >= kJobsPerRound)
		Drain(false);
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
	std::vector<std::string> subdirectories;
	for (const DirectoryCursor::Entry& child : children) {
		std::string path = JoinPath(dir, child.name);
		unsigned char type = child.type;
		if (type == DT_UNKNOWN) {
			struct stat st;
			if (cursor.Stat(child.name, &st, false) != B_OK)
				continue;
			type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
		}
		if (type == DT_LNK)
			continue;
		Visit(path, child.inode, type == DT_DIR);
		if (type == DT_DIR && descend)
			subdirectories.push_back(child.name);
	}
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
	fTopIsDirectory = isDirectory;
	if (exists) {
		struct stat st;
		if (lstat(fTop.c_str(), &st) == 0)
			Visit(fTop, st.st_ino, S_ISDIR(st.st_mode));
		DirectoryCursor cursor;
		status_t status = isDirectory ? cursor.Open(fTop) : B_OK;
		if (status != B_OK)
			Fail(fTop, status, true);
		else if (isDirectory)
			WalkDirectory(cursor, fTop, fRecursive);
		Drain(true);
	} else
		WorkFor(fTop);
	for (auto& [volume, work] : fWork) {
		if (!work.index)
			continue;
		IndexLock lock(*work.index);
		if (!work.transaction && work.transaction.emplace(work.index).Status() != B_OK)
			work.transaction.reset();
		for (const auto& [path, rows] : work.existing) {
			if (!InScope(path))
				continue;
			struct stat st;
			if (lstat(path.c_str(), &st) == 0)
				continue;  // a node the walk passes over (a link); left as it is
			if (work.index->DropPath(path) == B_OK && fStats)
				fStats->dropped += int64(rows.size());
		}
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
