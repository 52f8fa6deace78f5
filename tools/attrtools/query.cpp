// query [-d PATH] [-a] PREDICATE: prints the host path of every matching file, one per
// line: on the volume holding PATH, or on every volume that answers queries (without -d;
// -a says the same). Output appears only when every volume searched answered. An offline
// volume (its file system not mounted at its root) is named on standard error and adds
// nothing; it fails nothing.
// query --live [-d PATH] PREDICATE: "= PATH" for every match, then "+ PATH" / "- PATH" as
// files start or stop matching, each line flushed, until SIGINT or SIGTERM (exit 0).
// Paths are escaped (OutputText.h); -0 prints them raw, each ended by a NUL.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <AppDefs.h>
#include <Errors.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <NodeMonitor.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "AttrIndex.h"
#include "OutputText.h"
#include "ProgramManual.h"
#include "ToolSupport.h"
#include "VolumeTable.h"

static int Usage()
{
	attrtools::Complain("query", "usage: query [-0] [-d PATH] [-a] [--live] PREDICATE");
	return 2;
}

namespace {

// Prints each update of the live query as it comes.
class UpdatePrinter : public BLooper {
public:
	explicit UpdatePrinter(const OutputText& text) : BLooper("query --live"), fText(text) {}

	void MessageReceived(BMessage* message) override
	{
		int32 opcode;
		const char* path;
		if (message->what != B_QUERY_UPDATE || message->FindInt32("opcode", &opcode) != B_OK
			|| message->FindString("be:path", &path) != B_OK) {
			BLooper::MessageReceived(message);
			return;
		}
		std::string line =
			std::string(opcode == B_ENTRY_CREATED ? "+ " : "- ") + fText.Field(path) + fText.End();
		fwrite(line.data(), 1, line.size(), stdout);
		fflush(stdout);
	}

private:
	OutputText fText;
};

}  // namespace

// With `live`, the query's updates go to it and the matches are printed as "= PATH".
static bool Search(const BVolume& volume, const char* predicate, const OutputText& text,
	std::string* out, BLooper* live = nullptr)
{
	if (volume.bekit_IsOffline()) {
		attrtools::Complain("query",
			std::string(volume.bekit_Root()) + ": " + attrtools::Describe(B_VOLUME_OFFLINE));
		return true;
	}
	BQuery query;
	status_t status = query.SetVolume(&volume);
	if (status == B_OK)
		status = query.SetPredicate(predicate);
	if (status == B_OK && live)
		status = query.SetTarget(BMessenger(live));
	if (status == B_OK)
		status = query.Fetch();
	if (status != B_OK) {
		attrtools::Complain("query",
			std::string(volume.bekit_Root()) + ": "
				+ (status == B_BAD_VALUE ? "invalid predicate \"" + std::string(predicate) + "\""
						: status == B_BAD_INDEX ? "the predicate names no indexed attribute"
												: attrtools::Describe(status)));
		return false;
	}
	entry_ref ref;
	while ((status = query.GetNextRef(&ref)) == B_OK) {
		std::string line = text.Field(query.bekit_LastPath()) + text.End();
		if (live) {
			line.insert(0, "= ");
			fwrite(line.data(), 1, line.size(), stdout);
		} else
			*out += line;
	}
	if (status != B_ENTRY_NOT_FOUND) {
		attrtools::Complain("query",
			std::string(volume.bekit_Root()) + ": " + attrtools::Describe(status));
		return false;
	}
	// An interrupted change the index could not take in yet: its rows may be missing.
	if (const bekit::VolumeInfo* info =
			bekit::VolumeTable::Current()->ForPath(volume.bekit_Root())) {
		std::shared_ptr<bekit::AttrIndex> index;
		if (bekit::AttrIndex::Open(*info, false, &index) == B_OK) {
			std::vector<std::string> unrepaired = index->Unrepaired();
			if (!unrepaired.empty()) {
				attrtools::Complain("query",
					std::string(volume.bekit_Root())
						+ ": the index is"
						  " incomplete under "
						+ unrepaired.front()
						+ (unrepaired.size() > 1
								? " and " + std::to_string(unrepaired.size() - 1) + " more paths"
								: "")
						+ " (an interrupted change could not be taken in): matches there may be"
						  " missing, so none are printed");
				if (!live)
					return false;
			}
		}
	}
	if (!live)
		return true;
	fflush(stdout);
	// Updates queued meanwhile come after the matches.
	live->Run();
	sigset_t signals;
	sigemptyset(&signals);
	sigaddset(&signals, SIGINT);
	sigaddset(&signals, SIGTERM);
	int received;
	while (sigwait(&signals, &received) != 0) {
	}
	if (live->Lock())
		live->Quit();
	return true;
}

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	const char* path = nullptr;
	bool all = false;
	bool live = false;
	bool nul = false;
	int i = 1;
	for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
		if (strcmp(argv[i], "--") == 0) {
			i++;
			break;
		}
		if (strcmp(argv[i], "-d") == 0 && i + 1 < argc)
			path = argv[++i];
		else if (strcmp(argv[i], "-a") == 0)
			all = true;
		else if (strcmp(argv[i], "--live") == 0)
			live = true;
		else if (strcmp(argv[i], "-0") == 0)
			nul = true;
		else
			return Usage();
	}
	if (argc - i != 1 || (all && path) || (all && live))
		return Usage();
	if (live) {
		// Blocked before any thread starts, so that every thread leaves them to sigwait.
		sigset_t signals;
		sigemptyset(&signals);
		sigaddset(&signals, SIGINT);
		sigaddset(&signals, SIGTERM);
		pthread_sigmask(SIG_BLOCK, &signals, nullptr);
	}
	const char* predicate = argv[i];
	OutputText text(nul);
	std::string out;
	bool ok = true;
	if ((all || !path) && !live) {
		BVolumeRoster roster;
		BVolume volume;
		bool answered = false;
		std::string asked;
		while (roster.GetNextVolume(&volume) == B_OK) {
			if (volume.KnowsQuery()) {
				answered = true;
				ok = Search(volume, predicate, text, &out) && ok;
			} else
				asked += std::string(asked.empty() ? "" : ", ") + volume.bekit_Root();
		}
		if (!answered) {
			attrtools::Complain("query",
				"no volume answers queries: " + asked
					+ " (none has an index yet: tagwright or mkindex makes one)");
			return 1;
		}
	} else {
		dev_t device;
		if (!attrtools::VolumeFor("query", path, &device))
			return 1;
		BVolume volume(device);
		if (!volume.KnowsQuery()) {
			attrtools::Complain("query",
				std::string(volume.bekit_Root())
					+ ": the volume does not answer queries (it has no index)");
			return 1;
		}
		ok = Search(volume, predicate, text, &out, live ? new UpdatePrinter(text) : nullptr);
	}
	if (!ok)
		return 1;
	fwrite(out.data(), 1, out.size(), stdout);
	return 0;
}
