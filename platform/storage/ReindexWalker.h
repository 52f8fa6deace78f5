// The walk behind bekit::Reindex: collects the files under a path, reads their indexed
// attributes (on several threads) and brings each volume's index in line, in walk order.
// The index is compared directory by directory as the walk reaches each (DirectoryRows.h):
// a directory's rows and stamps are read when it is listed, its entries that the listing
// no longer shows are dropped, and so are the subtrees below entries that are no longer
// directories. So memory grows with the largest directory and a round of jobs, not with
// the volume.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <set>
#include <vector>

#include <SupportDefs.h>

#include "AttrIndex.h"
#include "DirectoryRows.h"
#include "Reindex.h"
#include "SharedTransaction.h"
#include "VolumeTable.h"

namespace bekit {

class DirectoryCursor;

class ReindexWalker {
public:
	// `force`: every file is read, whatever its stamp says.
	ReindexWalker(const std::string& top, bool recursive, bool force, ReindexStats* stats,
		const std::function<void(const char*, status_t)>& onError)
		: fTop(top), fRecursive(recursive), fForce(force), fStats(stats), fOnError(onError),
		  fTable(VolumeTable::Current()), fStatus(B_OK)
	{}

	~ReindexWalker();
	ReindexWalker(const ReindexWalker&) = delete;
	ReindexWalker& operator=(const ReindexWalker&) = delete;

	status_t Run(bool exists, bool isDirectory);

private:
	struct VolumeWork {
		std::shared_ptr<AttrIndex> index;
		std::vector<IndexDescription> indexes;
		int64 intent = 0;  // announces the walk until its last commit
		int pending = 0;
		std::optional<SharedTransaction> transaction;  // open across files
		bigtime_t begun = 0;                           // system_time() the transaction began
	};
	struct Found {
		bool present = false;
		status_t status = B_ENTRY_NOT_FOUND;
		type_code type = 0;
		std::string value;
	};
	struct FileJob {
		// Read: the file's attributes into its rows; the others for entries that are gone.
		enum Kind : uint8 { kRead, kDrop, kDropBelow } kind = kRead;
		std::string path;
		ino_t inode = 0;
		FileStamp stamp;       // taken before its attributes are read
		bigtime_t readAt = 0;  // system_time() its attributes were read
		VolumeWork* work = nullptr;
		std::vector<std::pair<std::string, IndexRow>> before;  // the rows the index held
		size_t held = 0;                                       // for kDrop: how many
		status_t status = B_OK;
		std::vector<Found> found;  // one per index of the volume
		// Its attributes were read from the user's store too: read again once the walk
		// holds the index's write lock, since a writer may have committed kept values in
		// between without changing the file's stamp.
		bool kept = false;
		bool reread = false;  // that second read
	};

	VolumeWork* WorkFor(const std::string& path);
	// `held`: what the index holds for the path (null: nothing), read with its directory.
	void Visit(const std::string& path, ino_t inode, bool isDirectory, DirectoryRows::Held* held);
	// The top, or the root of another volume below a directory: its rows read alone.
	void VisitAlone(const std::string& path, ino_t inode, bool isDirectory);
	void Push(FileJob&& job);
	// Counts an applied job against the transaction, committing it when full.
	void Count(VolumeWork* work, const std::string& path);
	void DropMissingTop();
	// The entries of `dir` the index holds but the listing no longer shows.
	void DropGone(VolumeWork* work, const std::string& dir, DirectoryRows::Entries& unseen,
		const std::set<std::string>& below, const std::vector<std::string>& descended);
	static void Read(FileJob* job);
	static void ReadAll(FileJob* jobs, size_t count);
	void Apply(FileJob* job);
	void Drain(bool last);
	void ApplyAll(std::vector<FileJob>* jobs);
	// Answers false when the walk lost its place and must stop.
	bool WalkDirectory(DirectoryCursor& cursor, const std::string& dir, bool descend);
	void Fail(const std::string& path, status_t status, bool fatal);

	std::string fTop;
	bool fRecursive;
	bool fForce;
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
