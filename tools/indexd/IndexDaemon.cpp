#include "IndexDaemon.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OS.h>

#include "AttrIndex.h"
#include "HostPaths.h"
#include "IndexVoucher.h"
#include "KeeperLauncher.h"
#include "KeeperLock.h"
#include "OutputText.h"
#include "PathMapping.h"
#include "PlatformTrace.h"
#include "PollTimeout.h"
#include "Tagwright.h"
#include "VolumePresence.h"
#include "VolumeTable.h"
#include "WatchList.h"

namespace {

bool IsDirectory(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

IndexDaemon::IndexDaemon()
	: fDataDir(bekit::DataDirectory() + "/bekit"),
	  fRuntimeDir(bekit::KeeperLauncher::RuntimeDirectory()),
	  fLockName(bekit::KeeperLauncher::kLockName), fConfigDir(bekit::SettingsDirectory())
{}

IndexDaemon::~IndexDaemon()
{
	if (fSignals >= 0)
		close(fSignals);
	if (fControl >= 0)
		close(fControl);
}

void IndexDaemon::Warn(const std::string& text)
{
	fprintf(stderr, "bekit-indexd: %s\n", OutputText::Escape(text).c_str());
	bekit::TraceEvent("{\"event\":\"warning\",\"program\":\"bekit-indexd\",\"text\":"
		+ bekit::JsonString(text) + "}");
}

bool IndexDaemon::StillServed() const
{
	struct stat st;
	return IsDirectory(fDataDir) && lstat((fDataDir + "/" + fLockName).c_str(), &st) == 0;
}

bool IndexDaemon::Tagged(const std::string& path) const
{
	return WatchList::Covers(fTagTrees, path);
}

void IndexDaemon::Watch(Tree& tree, const std::string& dir)
{
	if (tree.watch->AddTree(dir))
		return;
	tree.degraded = true;
	tree.vouched = false;
	fNextRecheck = system_time() + kDegradedRecheck;
	if (!tree.limitWarned) {
		tree.limitWarned = true;
		Warn("the watch limit (fs.inotify.max_user_watches) is reached under " + tree.watch->Top()
			+ " with " + std::to_string(tree.watch->Count())
			+ " directories watched; the rest is caught up every "
			+ std::to_string(kDegradedRecheck / 1000000) + " seconds");
		fChanges.AddTree(tree.watch->Top());
	}
	// What could not be watched is read now; the recheck reads it again later.
	fChanges.AddTree(dir);
}

void IndexDaemon::AddTree(const std::string& top)
{
	Tree tree;
	tree.watch = std::make_unique<TreeWatch>(top,
		std::vector<std::string>{fDataDir, fRuntimeDir, fConfigDir + "/bekit"});
	if (tree.watch->Open() != B_OK)
		return;
	struct stat st;
	if (stat(top.c_str(), &st) == 0) {
		tree.device = st.st_dev;
		tree.inode = st.st_ino;
	}
	CatchUp(fTrees[top] = std::move(tree));
}

void IndexDaemon::CatchUp(Tree& tree)
{
	tree.vouched = false;
	tree.mounts = fMountWatch.Bearing(tree.watch->Top());
	// What the walk finds from now on counts.
	tree.watch->TakeGap();
	Watch(tree, tree.watch->Top());
	tree.gap = tree.watch->TakeGap();
	tree.catchingUp = true;
	fChanges.AddTree(tree.watch->Top());
}

bool IndexDaemon::Drain(Tree& tree)
{
	bool any = false;
	bool complete = tree.watch->Read([&](const TreeWatch::Event& event) {
		any = true;
		Handle(tree, event);
	});
	if (!complete) {
		any = true;
		if (!tree.overflowWarned) {
			tree.overflowWarned = true;
			Warn("events under " + tree.watch->Top()
				+ " were lost (the event queue overflowed); catching up the whole tree");
		}
		CatchUp(tree);
	}
	if (tree.watch->TakeGap()) {
		tree.gap = true;
		tree.vouched = false;
	}
	if (fChanges.Size() > ChangeSet::kMaxPending)
		fChanges.Collapse(tree.watch->Top());
	return any;
}

void IndexDaemon::MountsChanged()
{
	for (auto& [top, tree] : fTrees)
		if (fMountWatch.Bearing(top) != tree.mounts)
			CatchUp(tree);
}

void IndexDaemon::Noted(bool wasEmpty)
{
	bigtime_t now = system_time();
	if (wasEmpty)
		fFirstChange = now;
	fLastChange = now;
}

std::string IndexDaemon::Vouch(const std::string& root)
{
	const std::string no = bekit::IndexVoucher::Answer(false, "", {});
	if (fMountWatch.Changed()) {
		// Whether a volume went offline is the refresh's to say first.
		MountsChanged();
		fNeedRefresh = true;
	}
	// What was done before the request is in the queues now (IndexVoucher.h).
	bool wasEmpty = fChanges.Empty() && fToTag.Empty();
	bool changed = false;
	for (auto& [top, tree] : fTrees)
		changed = Drain(tree) || changed;
	if (changed)
		Noted(wasEmpty);
	std::string home = bekit::HomeDirectory();
	bool homeBelow = root != home && bekit::PathIsWithin(home, root);
	auto found = fTrees.find(homeBelow ? home : root);
	if (found == fTrees.end() || fNeedRefresh || fMountWatch.Fd() < 0)
		return no;
	Tree& tree = found->second;
	// A catch-up is waited for when it is quick (a small tree), not one of a large library.
	if (!tree.vouched && !(tree.catchingUp && tree.catchUpTook < kQuickCatchUp))
		return no;
	if (!fChanges.Empty() || !fToTag.Empty()) {
		if (!StillServed())
			return no;
		Flush();
	}
	if (!tree.vouched)
		return no;
	std::vector<std::string> outside{fDataDir, fRuntimeDir, fConfigDir + "/bekit"};
	for (std::string& foreign : tree.watch->Foreign())
		outside.push_back(std::move(foreign));
	return bekit::IndexVoucher::Answer(true, tree.watch->Top(), outside);
}

bool IndexDaemon::Refresh()
{
	fNeedRefresh = false;
	std::set<std::string> tops;
	std::string home = bekit::HomeDirectory();
	auto table = bekit::VolumeTable::Current();
	fOffline = false;
	for (const bekit::VolumeInfo& volume : table->Volumes()) {
		if (!bekit::AttrIndex::Exists(volume))
			continue;
		if (!bekit::VolumePresence::Online(volume)) {
			fOffline = true;
			continue;
		}
		bool homeBelow = volume.root != home && bekit::PathIsWithin(home, volume.root);
		tops.insert(homeBelow ? home : volume.root);
	}
	std::vector<std::string> tagTrees = WatchList::Load();
	for (const std::string& tagTree : tagTrees) {
		bool covered = false;
		for (const std::string& top : tops)
			covered = covered || bekit::PathIsWithin(tagTree, top);
		if (!covered)
			tops.insert(tagTree);
		if (std::find(fTagTrees.begin(), fTagTrees.end(), tagTree) == fTagTrees.end())
			fToTag.AddTree(tagTree);  // new music that came while it was not watched
	}
	fTagTrees = std::move(tagTrees);
	for (auto it = fTrees.begin(); it != fTrees.end();) {
		struct stat st;
		bool same = stat(it->first.c_str(), &st) == 0 && st.st_dev == it->second.device
			&& st.st_ino == it->second.inode;
		it = tops.count(it->first) && same ? std::next(it) : fTrees.erase(it);
	}
	fNextOfflineCheck = system_time() + kOfflineRecheck;
	for (const std::string& top : tops) {
		if (fTrees.count(top) || !IsDirectory(top))
			continue;
		AddTree(top);
		// Watched anew (back online, or made anew): music that came meanwhile is tagged,
		// its stamps sparing what was there.
		for (const std::string& tagTree : fTagTrees)
			if (bekit::PathIsWithin(tagTree, top) || bekit::PathIsWithin(top, tagTree))
				fToTag.AddTree(bekit::PathIsWithin(tagTree, top) ? tagTree : top);
	}
	// Looking at the volumes opened their databases; idle, the keeper holds none open.
	bekit::AttrIndex::CloseUnused();
	// An offline volume is still served: it is watched again when it comes back.
	return !fTrees.empty() || fOffline;
}

void IndexDaemon::Handle(Tree& tree, const TreeWatch::Event& event)
{
	uint32 mask = event.mask;
	const std::string& path = event.path;
	if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
		// A directory's own end is reported by its parent too; the top's only here.
		if (path == tree.watch->Top()) {
			tree.vouched = false;
			fChanges.AddTree(path);
			fNeedRefresh = true;
		}
		return;
	}
	if (event.isDirectory && (mask & (IN_MOVED_FROM | IN_DELETE))) {
		tree.watch->RemoveTree(path);
		fChanges.AddTree(path);
	} else if (event.isDirectory && (mask & (IN_CREATE | IN_MOVED_TO))) {
		if (event.followed)
			Watch(tree, path);
		fChanges.AddTree(path);
		if (Tagged(path))
			fToTag.AddTree(path);
	} else {
		fChanges.AddEntry(path);
		if (!event.isDirectory && (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && Tagged(path))
			fToTag.AddEntry(path);
	}
}

void IndexDaemon::Flush()
{
	bigtime_t started = system_time();
	bool catchingUp = false;
	for (const auto& [top, tree] : fTrees)
		catchingUp = catchingUp || tree.catchingUp;
	// Readers that come meanwhile confirm rather than wait for the keeper's word.
	if (catchingUp)
		KeeperLock::MarkCatchingUp(true);
	std::set<std::string> failed;  // the tops of trees some change of which failed
	bool applied = fChanges.Apply([&](const char* path, status_t status) {
		// A file refused to this user is confirmed no better than the index has it; one that
		// went is reported by its own event.
		if (status == B_PERMISSION_DENIED || status == B_ENTRY_NOT_FOUND)
			return;
		for (const auto& [top, tree] : fTrees)
			if (bekit::PathIsWithin(path, top))
				failed.insert(top);
	});
	if (catchingUp)
		KeeperLock::MarkCatchingUp(false);
	bigtime_t took = system_time() - started;
	for (auto& [top, tree] : fTrees) {
		if (tree.catchingUp)
			tree.catchUpTook = took;
		if (!applied || failed.count(top))
			tree.vouched = false;
		else if (tree.catchingUp)
			tree.vouched = !tree.gap && !tree.degraded && fMountWatch.Fd() >= 0;
		tree.catchingUp = false;
	}
	if (!fToTag.Empty()) {
		std::set<std::string> trees, passes;
		fToTag.Take(&trees, &passes);
		FILE* null = fopen("/dev/null", "w");
		for (int recursive = 0; recursive < 2 && null; recursive++) {
			Tagwright::Options options;
			options.recursive = recursive == 1;
			options.quiet = true;
			// What a link or a moved directory leads to outside the watched trees is not
			// the keeper's to write.
			options.within = fTagTrees;
			const std::set<std::string>& paths = recursive ? trees : passes;
			for (const std::string& path : paths)
				if (Tagged(path))
					options.paths.push_back(path);
			if (options.paths.empty())
				continue;
			Tagwright run(options, null, null);
			run.Run();
		}
		if (null)
			fclose(null);
	}
	// Idle, the keeper holds no database open.
	bekit::AttrIndex::CloseUnused();
	bigtime_t now = system_time();
	fNextFlush = now + (now - started);
}

int IndexDaemon::Timeout() const
{
	int timeout = -1;
	if (!fChanges.Empty() || !fToTag.Empty())
		timeout = bekit::PollTimeoutUntil(
			std::max(std::min(fLastChange + kQuiet, fFirstChange + kMaxDelay), fNextFlush));
	bool degraded = false;
	for (const auto& [top, tree] : fTrees)
		degraded = degraded || tree.degraded;
	if (degraded) {
		int recheck = bekit::PollTimeoutUntil(fNextRecheck);
		timeout = timeout < 0 ? recheck : std::min(timeout, recheck);
	}
	if (fOffline) {
		int recheck = bekit::PollTimeoutUntil(fNextOfflineCheck);
		timeout = timeout < 0 ? recheck : std::min(timeout, recheck);
	}
	return timeout;
}

// False when the keeper is to end.
bool IndexDaemon::HandleControl()
{
	char buffer[4096] __attribute__((aligned(alignof(struct inotify_event))));
	ssize_t length;
	bool end = false;
	while ((length = read(fControl, buffer, sizeof buffer)) > 0) {
		for (char* p = buffer; p < buffer + length;) {
			auto* event = reinterpret_cast<struct inotify_event*>(p);
			p += sizeof(struct inotify_event) + event->len;
			// The directory gone, or the lock file in it: without that, another keeper
			// could start beside this one.
			if (event->wd == fDataWatch
				&& ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
					|| ((event->mask & (IN_DELETE | IN_MOVED_FROM)) && event->len
						&& fLockName == event->name)))
				end = true;
			else if (event->wd == fConfigWatch && event->len && strcmp(event->name, "bekit") == 0
				&& fSettingsWatch < 0)
				fSettingsWatch = inotify_add_watch(fControl, (fConfigDir + "/bekit").c_str(),
					IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ONLYDIR);
			if (event->wd == fSettingsWatch && (event->mask & IN_IGNORED))
				fSettingsWatch = -1;
			if (event->wd != fConfigWatch || (event->len && strcmp(event->name, "bekit") == 0))
				fNeedRefresh = true;
		}
	}
	return !end && StillServed();
}

int IndexDaemon::Run()
{
	sigset_t signals;
	sigemptyset(&signals);
	sigaddset(&signals, SIGTERM);
	sigaddset(&signals, SIGINT);
	sigprocmask(SIG_BLOCK, &signals, nullptr);
	signal(SIGPIPE, SIG_IGN);
	fSignals = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
	fControl = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fSignals < 0 || fControl < 0) {
		fprintf(stderr, "bekit-indexd: %s\n", strerror(errno));
		return 1;
	}
	const uint32 self = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
	fDataWatch = inotify_add_watch(fControl, fDataDir.c_str(),
		self | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
	fConfigWatch =
		inotify_add_watch(fControl, fConfigDir.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
	fSettingsWatch = inotify_add_watch(fControl, (fConfigDir + "/bekit").c_str(),
		IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ONLYDIR);
	if (fDataWatch < 0) {
		fprintf(stderr, "bekit-indexd: %s: %s\n", fDataDir.c_str(), strerror(errno));
		return 1;
	}
	if (fVouchers.Open(fDataDir) != B_OK)
		Warn("cannot listen on " + fDataDir + "/" + bekit::IndexVoucher::kSocketName
			+ ": readers confirm every hit");
	// What went before the watches were set is not reported by them.
	if (!StillServed() || !Refresh())
		return 0;
	fFirstChange = fLastChange = system_time();
	for (;;) {
		std::vector<struct pollfd> fds;
		fds.push_back({fSignals, POLLIN, 0});
		fds.push_back({fControl, POLLIN, 0});
		std::vector<Tree*> trees;
		for (auto& [top, tree] : fTrees) {
			fds.push_back({tree.watch->Fd(), POLLIN, 0});
			trees.push_back(&tree);
		}
		const size_t mounts = fds.size();
		fds.push_back({fMountWatch.Fd(), POLLPRI, 0});
		const size_t vouchers = fds.size();
		fVouchers.AddTo(&fds);
		if (poll(fds.data(), fds.size(), Timeout()) < 0 && errno != EINTR)
			return 1;
		if (fds[0].revents)
			return 0;
		if (fds[1].revents && !HandleControl())
			return 0;
		bool wasEmpty = fChanges.Empty() && fToTag.Empty();
		bool changed = false;
		if (fds[mounts].revents & (POLLPRI | POLLERR)) {
			// A file system mounted or unmounted: volumes may have gone or come back, and a
			// mount over a watched directory tells its watch nothing.
			fNeedRefresh = true;
			MountsChanged();
			changed = true;
		}
		for (size_t i = 0; i < trees.size(); i++) {
			if (!fds[i + 2].revents)
				continue;
			Drain(*trees[i]);
			changed = true;
		}
		if (fOffline && system_time() >= fNextOfflineCheck)
			fNeedRefresh = true;
		if (changed)
			Noted(wasEmpty);
		if (fNeedRefresh && !Refresh())
			return 0;
		fVouchers.Handle(&fds[vouchers], [this](const std::string& root) { return Vouch(root); });
		bigtime_t now = system_time();
		for (auto& [top, tree] : fTrees)
			if (tree.degraded && now >= fNextRecheck) {
				fChanges.AddTree(top);
				fNextRecheck = now + kDegradedRecheck;
			}
		bool due =
			now >= std::min(fLastChange + kQuiet, fFirstChange + kMaxDelay) && now >= fNextFlush;
		if ((!fChanges.Empty() || !fToTag.Empty()) && due) {
			if (!StillServed())
				return 0;
			Flush();
		}
	}
}
