// The walk behind bekit::Reindex: collects the files under a path, reads their indexed
// attributes (on several threads) and brings each volume's index in line, in walk order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <AttrIndex.h>
#include <Reindex.h>
#include <SharedTransaction.h>
#include <SupportDefs.h>
#include <VolumeTable.h>

namespace bekit {

class DirectoryCursor;

class ReindexWalker {
public:
	// `force`: every file is read, whatever its stamp says.
	ReindexWalker(const std::string& top, bool recursive, bool force, ReindexStats* stats,
		const std::function<void(const char*, status_t)>& onError)
		: fTop(top), fRecursive(recursive), fForce(force), fStats(stats), fOnError(onError),
		  fTable(VolumeTable::Current()), fStatus(B_OK)
	{
	}

	~ReindexWalker();
	ReindexWalker(const ReindexWalker&) = delete;
	ReindexWalker& operator=(const ReindexWalker&) = delete;

	status_t Run(bool exists, bool isDirectory);

private:
	struct VolumeWork {
		std::shared_ptr<AttrIndex> index;
		std::vector<IndexDescription> indexes;
		// What the index held under the reindexed path, by path; entries are erased as
		// their files are seen, so what is left at the end belongs to files that are gone.
		std::unordered_map<std::string, std::vector<std::pair<std::string, IndexRow>>> existing;
		// The stamps under the reindexed path, by path.
		std::unordered_map<std::string, FileStamp> stamps;
		int64 intent = 0;  // announces the walk until its last commit
		int pending = 0;
		std::optional<SharedTransaction> transaction;  // open across files
	};
	struct Found {
		bool present = false;
		status_t status = B_ENTRY_NOT_FOUND;
		type_code type = 0;
		std::string value;
	};
	struct FileJob {
		std::string path;
		ino_t inode = 0;
		FileStamp stamp;  // taken before its attributes are read
		VolumeWork* work = nullptr;
		status_t status = B_OK;
		std::vector<Found> found;  // one per index of the volume
	};

	VolumeWork* WorkFor(const std::string& path);
	void Visit(const std::string& path, ino_t inode, bool isDirectory);
	static void Read(FileJob* job);
	static void ReadAll(FileJob* jobs, size_t count);
	void Apply(FileJob* job);
	void Drain(bool last);
	void ApplyAll(std::vector<FileJob>* jobs);
	// Answers false when the walk lost its place and must stop.
	bool WalkDirectory(DirectoryCursor& cursor, const std::string& dir, bool descend);
	void Fail(const std::string& path, status_t status, bool fatal);
	bool InScope(const std::string& path) const;

	std::string fTop;
	bool fRecursive;
	bool fForce;
	bool fTopIsDirectory = false;
	ReindexStats* fStats;
	const std::function<void(const char*, status_t)>& fOnError;
	std::shared_ptr<const VolumeTable> fTable;
	std::map<const VolumeInfo*, VolumeWork> fWork;
	std::vector<FileJob> fJobs;      // being collected by the walk
	std::vector<FileJob> fInFlight;  // being read by fReader
	std::thread fReader;
	status_t fStatus;
};

}  // namespace bekit
