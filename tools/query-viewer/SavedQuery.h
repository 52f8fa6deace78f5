// A saved query file: the predicate in its _trk/qrystr attribute, run on every volume that
// answers queries, and what came of it (the matches in volume order, or a readable error).
// Run live (SetLiveTarget first), its queries stay open and the target gets their
// B_QUERY_UPDATE messages as files start or stop matching; MatchFromUpdate reads one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <EntryRef.h>
#include <Messenger.h>
#include <SupportDefs.h>

class BMessage;
class BQuery;

class SavedQuery {
public:
	struct Match {
		entry_ref ref;
		std::string path;
		// The file's Audio:Title, Audio:Artist, Audio:Album (empty when absent) and
		// Audio:Length in seconds (-1 when absent).
		std::string title;
		std::string artist;
		std::string album;
		int32 length = -1;
	};

	SavedQuery();
	~SavedQuery();

	// Before Run: keep the queries open and send their updates to `target`.
	void SetLiveTarget(const BMessenger& target) { fTarget = target; }

	// Reads the predicate and runs it. B_OK, or the status of what failed (then Error() says
	// what, naming the file).
	status_t Run(const char* path);

	// A B_QUERY_UPDATE as a match (its tags read when it was created): false when the
	// message is not one, else `created` says which way it went.
	static bool MatchFromUpdate(const BMessage& update, Match* match, bool* created);

	const std::string& Path() const { return fPath; }
	const std::string& Predicate() const { return fPredicate; }
	const std::vector<Match>& Matches() const { return fMatches; }
	const std::string& Error() const { return fError; }
	// Volumes that answer queries but could not run this one (an attribute without index on
	// that volume, say): not an error, but worth a word.
	const std::vector<std::string>& Warnings() const { return fWarnings; }

private:
	status_t ReadPredicate();
	status_t Fail(status_t status, const std::string& text);

	std::string fPath;
	std::string fPredicate;
	std::vector<Match> fMatches;
	std::string fError;
	std::vector<std::string> fWarnings;
	BMessenger fTarget;
	std::vector<std::unique_ptr<BQuery>> fLive;
};
