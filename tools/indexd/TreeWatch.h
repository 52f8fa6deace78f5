// TreeWatch: inotify watches on every directory of one tree (a volume's, or a tree handed
// to tagwright), on an inotify instance of its own, so that a queue overflow concerns
// that tree alone.
//
// Why inotify and not fanotify: fanotify's whole-file-system marks need CAP_SYS_ADMIN, and
// the unprivileged fanotify of recent kernels reports neither attribute changes of
// another user's files nor anything without FAN_REPORT_FID, which then needs
// open_by_handle_at (privileged again) to name the file. The keeper runs as the user, so
// it watches each directory with inotify: names come with the events, IN_ATTRIB reports
// extended attribute changes, and the cost (one watch per directory, about 1 KiB of kernel
// memory each, bounded by fs.inotify.max_user_watches) is known in advance.
//
// Not followed: directories whose name starts with '.' below the top (caches and settings;
// `reindex` catches them up by hand), the excluded trees (the index's own data directory,
// the runtime directory), symbolic links, and other file systems mounted below the top.
//
// Memory: one path per watched directory, held twice (by watch and by path): about
// 2 x (48 + path length) bytes each, 20 MB for 100,000 directories of 50-byte paths.
//
// BEKIT_INDEXD_WATCH_LIMIT=N (for tests) makes the watch limit N watches per tree, so that
// reaching it can be tried without lowering the user's real limit.
//
// Thread contract: one thread (the keeper's loop) uses a TreeWatch.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <SupportDefs.h>

class TreeWatch {
public:
	struct Event {
		uint32 mask = 0;
		bool isDirectory = false;
		bool followed = true;  // false for a directory the watch does not enter
		std::string path;      // the entry the event names (the directory itself for *_SELF)
	};

	TreeWatch(const std::string& top, const std::vector<std::string>& excluded);
	~TreeWatch();
	TreeWatch(const TreeWatch&) = delete;
	TreeWatch& operator=(const TreeWatch&) = delete;

	status_t Open();
	int Fd() const { return fFd; }
	const std::string& Top() const { return fTop; }
	size_t Count() const { return fPaths.size(); }

	// Watches `dir` and every directory below it that is followed. False when the watch
	// limit left some unwatched.
	bool AddTree(const std::string& dir);
	// Forgets the watches of `dir` and everything below it.
	void RemoveTree(const std::string& dir);
	// Hands every queued event to `handle`. False on a queue overflow (events were lost).
	bool Read(const std::function<void(const Event&)>& handle);
	// Whether a followed directory went unwatched since the last call for another reason
	// than the limit or its being gone (refused, or its watch dropped by an unmount).
	bool TakeGap();
	// The directories below the top where another file system is mounted (not entered).
	std::vector<std::string> Foreign() const;

private:
	bool Followed(const std::string& parent, const char* name) const;
	bool Watch(const std::string& dir);

	std::string fTop;
	std::vector<std::string> fExcluded;
	dev_t fDevice = 0;
	size_t fLimit = 0;  // 0: the kernel's
	int fFd = -1;
	bool fGap = false;
	std::set<std::string> fForeign;
	std::unordered_map<int, std::string> fPaths;
	std::map<std::string, int> fWatches;  // by path, so a tree is one range
};
