// What one query knows of the directories its candidates are in: each one's inode when it
// could be reached, whether it held no directories when last looked at (so that a hit in it
// is a regular file or a link, ReadCache.h), and a handle to open the candidates through.
//
//   asked for                           the directory is
//   a descriptor, or handles are cached opened as a DirectoryHandle (stat'ed when none
//                                       is to be had: its candidates are read by path)
//   neither                             only stat'ed
// Looked up afresh once per query: a handle cached before it is not trusted for the first
// look. Bounded: past 65,536 directories it forgets them all and starts over.
//
// Threads: one query's, on the thread that runs it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <utility>

#include <OS.h>

struct stat;

namespace bekit {

class DirectoryHandle;

class DirectoryReach {
public:
	// The inode of the directory (none when it cannot be reached); it becomes the last
	// directory, which Open and LeavesOnly speak of.
	std::optional<ino_t> Reach(dev_t device, const std::string& dir, bool forDescriptor);
	// Whether `dir` is the last directory reached (Reach then looks nothing up).
	bool IsLast(const std::string& dir) const { return fLastKnown && fLastDirectory == dir; }
	// Whether the last directory holds no directories, as looked at no longer than the read
	// cache's age before `at`.
	bool LeavesOnly(const std::string& dir, bigtime_t at);
	// A descriptor of `leaf` in the last directory (`path` when it has no handle); -1 when
	// not `wanted`, the candidate then being read by path.
	int Open(dev_t device, const std::string& dir, const std::string& leaf, const std::string& path,
		bool wanted);

private:
	struct Known {
		// Its inode when it could be opened.
		std::optional<ino_t> inode;
		// It held no directories when last looked at, at `checked` (system_time()).
		bool leavesOnly = false;
		bigtime_t checked = 0;
	};

	void NoteLeaves(const std::string& dir, const struct stat& st, Known* known);

	std::unordered_map<std::string, Known> fDirectories;
	std::string fLastDirectory;
	Known* fLastKnown = nullptr;
	std::shared_ptr<const DirectoryHandle> fLastHandle;
	// The last device whose file system was asked whether it counts subdirectories.
	std::optional<std::pair<dev_t, bool>> fCountsSubdirectories;
};

}  // namespace bekit
