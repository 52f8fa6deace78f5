/*
 * Keeps an inotify watch on the followed directories of one tree and turns raw kernel events into
 * events with full paths. Open comes first: it sets the descriptor and the device number that
 * AddTree relies on. AddTree walks the tree and calls Watch on each directory it enters; Read
 * drains the queue and finds a watch's directory through fPaths. fPaths and fWatches hold the same
 * watches in opposite directions, so they are changed together. Running into the limit or an
 * overflow shows as a false return, other refusals as fGap.
 */
#include "TreeWatch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>

#include "HostPaths.h"

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the call fail if the directory was swapped for a file or a
// link after AddTree's lstat. IN_EXCL_UNLINK silences entries that are already unlinked but still
// open.
const uint32 kMask = IN_CREATE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
	| IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

}  // namespace

TreeWatch::TreeWatch(const std::string& top, const std::vector<std::string>& excluded)
	: fTop(top), fExcluded(excluded)
{
	// Text that is no number parses as 0, which leaves the kernel's limit in force.
	if (const char* limit = getenv("BEKIT_INDEXD_WATCH_LIMIT"))
		fLimit = size_t(strtoul(limit, nullptr, 10));
}

TreeWatch::~TreeWatch()
{
	if (fFd >= 0)
		close(fFd);
}

status_t TreeWatch::Open()
{
	struct stat st;
	if (lstat(fTop.c_str(), &st) != 0)
		return bekit::StatusFromErrno(errno);
	fDevice = st.st_dev;
	// Non-blocking, so that Read's loop ends when the queue is empty instead of waiting.
	fFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	return fFd < 0 ? bekit::StatusFromErrno(errno) : B_OK;
}

bool TreeWatch::Followed(const std::string& parent, const char* name) const
{
	(void)parent;
	return name[0] != '.';
}

bool TreeWatch::Watch(const std::string& dir)
{
	for (const std::string& excluded : fExcluded)
		if (bekit::PathIsWithin(dir, excluded))
			return true;
	// A directory already watched passes even at the limit, since adding it again takes no new
	// watch.
	if (fLimit > 0 && fPaths.size() >= fLimit && !fWatches.count(dir))
		return false;
	int wd = inotify_add_watch(fFd, dir.c_str(), kMask);
	if (wd < 0) {
		if (errno == ENOSPC)
			return false;
		if (errno != ENOENT && errno != ENOTDIR)
			fGap = true;
		return true;
	}
	// The kernel returns the same number for the same directory, so one renamed from /v/a to /v/b
	// comes back with its old watch. The old path must go, or RemoveTree on it would end the live
	// watch.
	auto old = fPaths.find(wd);
	if (old != fPaths.end() && old->second != dir)
		fWatches.erase(old->second);
	fPaths[wd] = dir;
	fWatches[dir] = wd;
	return true;
}

bool TreeWatch::AddTree(const std::string& top)
{
	bool complete = true;
	for (auto it = fForeign.lower_bound(top);
		 it != fForeign.end() && bekit::PathIsWithin(*it, top);)
		it = fForeign.erase(it);
	std::vector<std::string> pending{top};
	while (!pending.empty()) {
		std::string dir = std::move(pending.back());
		pending.pop_back();
		struct stat st;
		// This check also settles the DT_UNKNOWN entries queued below, whose file system did not
		// tell their type.
		if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			continue;
		if (st.st_dev != fDevice) {
			fForeign.insert(dir);
			continue;
		}
		// The watch comes before the listing, so an entry made meanwhile is either listed
		// or reported.
		if (!Watch(dir)) {
			complete = false;
			continue;
		}
		DIR* stream = opendir(dir.c_str());
		if (!stream) {
			if (errno != ENOENT && errno != ENOTDIR)
				fGap = true;
			continue;
		}
		while (struct dirent* d = readdir(stream)) {
			if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0
				|| !Followed(dir, d->d_name))
				continue;
			if (d->d_type == DT_DIR || d->d_type == DT_UNKNOWN)
				pending.push_back(bekit::JoinPath(dir, d->d_name));
		}
		closedir(stream);
	}
	return complete;
}

void TreeWatch::RemoveTree(const std::string& dir)
{
	auto it = fWatches.lower_bound(dir);
	while (it != fWatches.end() && bekit::PathIsWithin(it->first, dir)) {
		// Events of this watch still in the queue find no entry in fPaths, and Read skips them.
		inotify_rm_watch(fFd, it->second);
		fPaths.erase(it->second);
		it = fWatches.erase(it);
	}
}

bool TreeWatch::Read(const std::function<void(const Event&)>& handle)
{
	bool complete = true;
	char buffer[16384] __attribute__((aligned(alignof(struct inotify_event))));
	ssize_t length;
	while ((length = read(fFd, buffer, sizeof buffer)) > 0) {
		for (char* p = buffer; p < buffer + length;) {
			auto* raw = reinterpret_cast<struct inotify_event*>(p);
			p += sizeof(struct inotify_event) + raw->len;
			// An overflow event belongs to no watch, so it must be caught before the lookup.
			if (raw->mask & IN_Q_OVERFLOW) {
				complete = false;
				continue;
			}
			auto found = fPaths.find(raw->wd);
			if (found == fPaths.end())
				continue;
			if (raw->mask & IN_UNMOUNT)
				fGap = true;
			// The kernel's last word on a watch, after its removal, deletion or unmount; the
			// handler does not see it.
			if (raw->mask & IN_IGNORED) {
				fWatches.erase(found->second);
				fPaths.erase(found);
				continue;
			}
			Event event;
			event.mask = raw->mask;
			event.isDirectory = (raw->mask & IN_ISDIR) != 0;
			event.path = raw->len && raw->name[0] ? bekit::JoinPath(found->second, raw->name)
												  : found->second;
			// Judged by name alone, so a plain file called .x also gets false.
			event.followed = !(raw->len && raw->name[0] && !Followed(found->second, raw->name));
			// The event has its own copy of the path and `found` is not used again, so the handler
			// may call AddTree or RemoveTree.
			handle(event);
		}
	}
	return complete;
}

bool TreeWatch::TakeGap()
{
	bool gap = fGap;
	fGap = false;
	return gap;
}

std::vector<std::string> TreeWatch::Foreign() const
{
	return std::vector<std::string>(fForeign.begin(), fForeign.end());
}
