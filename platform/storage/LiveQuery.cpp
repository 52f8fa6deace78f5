/*
 * Keeps a sink in step with the matches of a query by holding two maps: what the sink has been
 * told and what matched last. Start fills both on the caller's thread and only then launches the
 * thread that runs Loop, which uses them alone from there on, so they need no lock. Loop turns
 * bursts of inotify events into one rerun of Collect; Deliver then walks the difference, and Tell
 * sends each update and records it. The destructor must stop and join the thread before it closes
 * the descriptors the thread polls.
 */
#include "LiveQuery.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <EntryRef.h>
#include <Errors.h>
#include <NodeMonitor.h>
#include <OS.h>
#include <Query.h>
#include <Volume.h>

#include "HostPaths.h"
#include "PollTimeout.h"

namespace bekit {

namespace {

// Writes of one commit arrive as several events: a run waits this long for quiet.
constexpr bigtime_t kSettle = 5000;
// How often, in milliseconds, a target that was not ready is looked at again.
constexpr int kRetryMilliseconds = 20;

}  // namespace

LiveQuery::LiveQuery(const VolumeInfo& volume, const std::string& predicate,
	std::shared_ptr<QueryUpdateSink> sink)
	: fVolume(volume), fPredicate(predicate), fSink(std::move(sink))
{
	std::string database = fVolume.database;
	// Without a slash rfind gives npos, and npos + 1 is 0, so a bare name is kept whole.
	fDatabaseName = database.substr(database.rfind('/') + 1);
}

LiveQuery::~LiveQuery()
{
	// False when Start failed or was not called; then there are only descriptors to close.
	if (fThread.joinable()) {
		uint64_t one = 1;
		while (write(fStop, &one, sizeof one) < 0 && errno == EINTR) {
		}
		fThread.join();
	}
	if (fNotify >= 0)
		close(fNotify);
	if (fStop >= 0)
		close(fStop);
}

bool LiveQuery::IsOwnFile(const char* name) const
{
	// The database, its -wal, -shm and -journal.
	return strncmp(name, fDatabaseName.c_str(), fDatabaseName.size()) == 0;
}

status_t LiveQuery::Start()
{
	// Non-blocking, so that the read loop in Loop ends once the queued events are drained.
	fNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	fStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fNotify < 0 || fStop < 0)
		return StatusFromErrno(errno);
	// Watched before the first run, so a change just after it is not missed.
	if (inotify_add_watch(fNotify, ParentPath(fVolume.database).c_str(),
			IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR)
		< 0)
		return StatusFromErrno(errno);
	status_t status = Collect(&fTold);
	if (status != B_OK)
		return status;
	// The first matches count as told: the sink hears only of what changes after them.
	fNow = fTold;
	fThread = std::thread([this]() { Loop(); });
	return B_OK;
}

status_t LiveQuery::Collect(Matches* matches) const
{
	matches->clear();
	BVolume volume(fVolume.device);
	BQuery query;
	status_t status = query.SetVolume(&volume);
	if (status == B_OK)
		status = query.SetPredicate(fPredicate.c_str());
	if (status == B_OK)
		status = query.Fetch();
	if (status != B_OK)
		return status;
	// An error part way leaves some matches in the map, so Loop passes a fresh one and keeps it
	// only on B_OK.
	entry_ref ref;
	while ((status = query.GetNextRef(&ref)) == B_OK) {
		struct stat st;
		std::string path = query.bekit_LastPath();
		if (lstat(path.c_str(), &st) == 0)
			(*matches)[path] = Match{ref.directory, st.st_ino};
	}
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

bool LiveQuery::Tell(int32 opcode, const std::string& path, const Match& match)
{
	QueryUpdate update;
	update.opcode = opcode;
	update.device = fVolume.device;
	update.directory = match.directory;
	update.node = match.node;
	update.name = path.substr(path.rfind('/') + 1);
	update.path = path;
	if (!fSink->Send(update)) {
		fTargetGone = true;
		return false;
	}
	// Recorded only after a successful send, so a Deliver cut short goes on later with just the
	// rest.
	if (opcode == B_ENTRY_REMOVED)
		fTold.erase(path);
	else
		fTold[path] = match;
	return true;
}

// Also true when the target has gone: nothing more can be told, and fTargetGone ends Loop.
bool LiveQuery::Deliver()
{
	// Removals first: a renamed file is removed, then created.
	for (auto it = fTold.begin(); it != fTold.end();) {
		auto now = fNow.find(it->first);
		if (now != fNow.end() && now->second == it->second) {
			++it;
			continue;
		}
		if (!fSink->Ready())
			return false;
		// Copied, and the iterator moved on, before Tell erases this entry from fTold.
		std::string path = it->first;
		Match match = it->second;
		++it;
		if (!Tell(B_ENTRY_REMOVED, path, match))
			return true;
	}
	for (const auto& [path, match] : fNow) {
		auto told = fTold.find(path);
		if (told != fTold.end() && told->second == match)
			continue;
		if (!fSink->Ready())
			return false;
		if (!Tell(B_ENTRY_CREATED, path, match))
			return true;
	}
	return true;
}

void LiveQuery::Loop()
{
	bool changed = false;
	bool undelivered = false;
	bigtime_t quietUntil = 0, nextRun = system_time();
	char buffer[4096] __attribute__((aligned(alignof(struct inotify_event))));
	while (!fTargetGone) {
		int timeout = -1;
		if (changed)
			timeout = PollTimeoutUntil(std::max(quietUntil, nextRun));
		else if (undelivered)
			timeout = kRetryMilliseconds;
		// After EINTR both revents are still the zeros set here, so the pass goes on without
		// reading.
		struct pollfd fds[2] = {{fStop, POLLIN, 0}, {fNotify, POLLIN, 0}};
		if (poll(fds, 2, timeout) < 0 && errno != EINTR)
			return;
		if (fds[0].revents)
			return;
		if (fds[1].revents) {
			ssize_t length;
			while ((length = read(fNotify, buffer, sizeof buffer)) > 0) {
				for (char* p = buffer; p < buffer + length;) {
					auto* event = reinterpret_cast<struct inotify_event*>(p);
					// An overflow event means events were lost and carries no name, so it has to
					// count as a change.
					if ((event->mask & IN_Q_OVERFLOW) || (event->len && IsOwnFile(event->name))) {
						changed = true;
						quietUntil = system_time() + kSettle;
					}
					p += sizeof(struct inotify_event) + event->len;
				}
			}
		}
		if (changed && system_time() >= std::max(quietUntil, nextRun)) {
			// Cleared before the run: a commit during it queues a new event, which sets the flag
			// again.
			changed = false;
			bigtime_t started = system_time();
			Matches now;
			// A run that fails (the database busy for long) leaves the matches as they
			// were; the next change tries again.
			if (Collect(&now) == B_OK)
				fNow = std::move(now);
			bigtime_t took = system_time() - started;
			// A run of 30000 microseconds is followed by a pause of 30000, one of 1000 by a pause
			// of kSettle, 5000.
			nextRun = system_time() + std::max(took, kSettle);
			undelivered = true;
		}
		if (undelivered)
			undelivered = !Deliver();
	}
}

}  // namespace bekit
