// IndexDaemon: the keeper's loop. It follows other programs' changes to every indexed
// volume and to the trees handed to tagwright (`tagwright --watch`), and brings the
// indexes in line through the shared reindex code.
//
//   start        takes the lock (KeeperLock), then watches every tree and catches it up
//                (bekit::Reindex of the whole tree: the per-file stamps make that close to a
//                stat walk), and runs tagwright's import over the watched music trees
//   a change     its path joins the change set; the set is applied once the tree has been
//                quiet for kQuiet, at the latest kMaxDelay after its first change, and
//                never more often than the last application took (a burst is folded)
//   overflow     (events lost: the kernel queue overflowed) one warning in the platform
//                trace, and the whole tree is caught up
//   watch limit  (fs.inotify.max_user_watches reached) one warning in the platform trace;
//                the tree is caught up now and every kDegradedRecheck while it lasts
//   new music    a file written or moved into a watched music tree goes to tagwright's
//                import (content check, values compared); nothing else is ever tagged
//   the volume table, an index made or removed, the watch list changed: watches follow
//   mounts       the mount table is watched (poll on /proc/self/mountinfo): a volume that
//                goes offline (VolumePresence.h: unmounted, replaced, emptied) is no longer
//                watched and keeps its index; one that comes back is watched again and
//                caught up by its stamps. While any is offline it is looked at again every
//                kOfflineRecheck. A tree whose top is renamed or made anew is watched anew.
//   end          SIGTERM or SIGINT (`bekit-indexd --stop` sends it); the data directory
//                removed, or the lock file in it (the keeper's open lock pins that
//                directory, so its removal reports nothing else: the lock's unlink is what
//                is seen); no indexed volume left to serve
//
//   vouching     readers ask, on its socket (VoucherServer), whether the index of a volume
//                holds what its files hold (IndexVoucher.h states the barrier and its
//                argument): it drains every queue, applies what it holds and answers yes
//                for a tree caught up completely since it was last withdrawn (overflow,
//                watch limit, a directory it could not watch, a mount change, a failed
//                write)
//
// Volumes: the tree of a volume is its root, except for a volume holding $HOME below its
// root (the mounted file system of the home, when there is no volume table): then $HOME.
//
// Idle it waits in poll(2) without a timeout (no timer unless a tree is over the watch
// limit): 0 % CPU. Memory: TreeWatch.h and ChangeSet.h state theirs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "ChangeSet.h"
#include "MountWatch.h"
#include "TreeWatch.h"
#include "VoucherServer.h"

class IndexDaemon {
public:
	// Microseconds, as system_time() counts them.
	static constexpr bigtime_t kQuiet = 10000;
	static constexpr bigtime_t kMaxDelay = 50000;
	static constexpr bigtime_t kDegradedRecheck = 60000000;
	static constexpr bigtime_t kOfflineRecheck = 2000000;
	// A reader's request waits for a catch-up held when the tree's last one took less.
	static constexpr bigtime_t kQuickCatchUp = 1000000;

	IndexDaemon();
	~IndexDaemon();
	// Answers the exit status.
	int Run();

private:
	struct Tree {
		std::unique_ptr<TreeWatch> watch;
		// The top's directory as it was watched: one put in its place is watched anew.
		dev_t device = 0;
		ino_t inode = 0;
		bool overflowWarned = false;
		bool limitWarned = false;
		bool degraded = false;
		bool vouched = false;     // caught up completely, nothing withdrew it since
		bool catchingUp = false;  // a catch-up of the whole tree is held
		bool gap = false;         // a directory went unwatched since that catch-up began
		bigtime_t catchUpTook = kQuickCatchUp;  // how long the last catch-up took
		std::vector<std::string> mounts;        // MountWatch::Bearing at its last catch-up
	};

	bool Refresh();
	void AddTree(const std::string& top);
	void Watch(Tree& tree, const std::string& dir);
	void Handle(Tree& tree, const TreeWatch::Event& event);
	void CatchUp(Tree& tree);
	// Reads the tree's queued events; true when there were any.
	bool Drain(Tree& tree);
	void Noted(bool wasEmpty);
	// The mount table changed: the trees it bears on differently are caught up.
	void MountsChanged();
	std::string Vouch(const std::string& root);
	bool HandleControl();
	void Flush();
	bool StillServed() const;
	void Warn(const std::string& text);
	bool Tagged(const std::string& path) const;
	int Timeout() const;

	std::string fDataDir;
	std::string fRuntimeDir;  // left out of what it watches
	std::string fLockName;    // its lock file's name in fDataDir
	std::string fConfigDir;
	std::map<std::string, Tree> fTrees;
	std::vector<std::string> fTagTrees;
	ChangeSet fChanges;
	ChangeSet fToTag;
	VoucherServer fVouchers;
	MountWatch fMountWatch;
	bool fNeedRefresh = false;
	int fSignals = -1;
	int fControl = -1;
	int fDataWatch = -1;
	int fConfigWatch = -1;
	int fSettingsWatch = -1;
	bool fOffline = false;  // some indexed volume was offline at the last refresh
	bigtime_t fNextOfflineCheck = 0;
	bigtime_t fFirstChange = 0, fLastChange = 0, fNextFlush = 0,
			  fNextRecheck = 0;  // system_time()s
};
