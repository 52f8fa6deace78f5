// The live half of a query with a target: after the initial matches, tells the target of
// every file that starts or stops matching, whoever changed it.
//
// How changes are noticed: every writer of an index (this process, another bekit program,
// the index keeper for changes made by other programs) commits to the volume's SQLite
// database, which writes its -wal file. The live query watches the database's directory
// (inotify, the database's own files only), runs the query again after a change and
// compares the matches with what the target has been told:
//   told - now : B_ENTRY_REMOVED        (a file renamed or replaced: its old entry)
//   now - told : B_ENTRY_CREATED        (a file renamed or replaced: its new entry)
// A file whose value changed but still matches is in both and gives nothing. So no writer
// waits for a live query or even knows of it, and runs are spaced by at least their own
// duration, so a burst of changes costs a few runs, not one per change.
//
// A slow target: updates are sent only while the target holds fewer than
// QueryUpdateSink::kMaxQueued of them unhandled (QueryUpdateSink::Ready). Until then nothing
// is queued here beyond the
// two match sets; once it is ready again, it is told the difference between what it was
// told and what matches now. It therefore ends up knowing every change of the match set,
// though a file that came and went while it was busy is not mentioned at all.
//
// Memory: the told and current match sets, one path and two inodes per match.
//
// Thread contract: Start runs the first query on the caller's thread (so it holds the
// matches as of the Fetch that started it); updates are then sent from the live query's
// own thread. The destructor stops that thread: no update is sent after it returns.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include <Query.h>
#include <QueryUpdateSink.h>
#include <SupportDefs.h>

#include "VolumeTable.h"

namespace bekit {

class LiveQuery {
public:
	LiveQuery(const VolumeInfo& volume, const std::string& predicate,
		std::shared_ptr<QueryUpdateSink> sink);
	~LiveQuery();
	LiveQuery(const LiveQuery&) = delete;
	LiveQuery& operator=(const LiveQuery&) = delete;

	status_t Start();

private:
	struct Match {
		ino_t directory = 0;
		ino_t node = 0;
		bool operator==(const Match& other) const
		{
			return directory == other.directory && node == other.node;
		}
	};
	using Matches = std::map<std::string, Match>;

	status_t Collect(Matches* matches) const;
	void Loop();
	// Tells the target what differs between fTold and fNow while it is ready; false when
	// something is left to tell.
	bool Deliver();
	bool Tell(int32 opcode, const std::string& path, const Match& match);
	bool IsOwnFile(const char* name) const;

	VolumeInfo fVolume;
	std::string fPredicate;
	std::shared_ptr<QueryUpdateSink> fSink;
	std::string fDatabaseName;
	int fNotify = -1;
	int fStop = -1;
	Matches fTold;
	Matches fNow;
	bool fTargetGone = false;
	std::thread fThread;
};

// A live query with any sink, for the kit's benchmarks and tests (a program has SetTarget).
struct LiveQueryAccess {
	static status_t SetUpdateSink(BQuery& query, std::shared_ptr<QueryUpdateSink> sink)
	{
		return query.bekit_SetUpdateSink(std::move(sink));
	}
};

}  // namespace bekit
