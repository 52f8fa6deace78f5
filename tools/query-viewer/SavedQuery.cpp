/*
 * Reads the predicate from a file's attribute, runs it on each volume that knows queries and
 * gathers the matches with their tags. Run starts by resetting the results and calls
 * ReadPredicate, whose failure ends it; a failure tied to one volume becomes a warning instead. A
 * valid fTarget decides whether the BQuery objects are kept in fLive, where they go on sending
 * updates, or die as the loop moves on. MatchFromUpdate is static and touches none of this state:
 * it turns one such message into a Match for the caller to apply.
 */
#include "SavedQuery.h"

#include <cstring>

#include <AppDefs.h>
#include <Entry.h>
#include <Errors.h>
#include <Message.h>
#include <Node.h>
#include <NodeMonitor.h>
#include <Path.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>

namespace {
const char* const kPredicateAttribute = "_trk/qrystr";
// A predicate longer than this is not something a person saved.
const off_t kMaxPredicate = 1 << 20;

// A string attribute as text (without its NUL); empty when absent or not a string.
std::string ReadText(BNode& node, const char* name)
{
	attr_info info;
	if (node.GetAttrInfo(name, &info) != B_OK || info.size <= 0 || info.size > 4096
		|| (info.type != B_STRING_TYPE && info.type != B_MIME_STRING_TYPE))
		return "";
	std::string bytes(static_cast<size_t>(info.size), '\0');
	ssize_t read = node.ReadAttr(name, info.type, 0, bytes.data(), bytes.size());
	if (read <= 0)
		return "";
	bytes.resize(static_cast<size_t>(read));
	// Without a NUL find gives npos, which keeps the whole text.
	return bytes.substr(0, bytes.find('\0'));
}

void ReadTags(SavedQuery::Match& match)
{
	// match.ref must be set by now. A node that cannot be opened leaves the tags empty and the
	// length at -1, which shows as an empty cell.
	BNode node(&match.ref);
	if (node.InitCheck() != B_OK)
		return;
	match.title = ReadText(node, "Audio:Title");
	match.artist = ReadText(node, "Audio:Artist");
	match.album = ReadText(node, "Audio:Album");
	int32 seconds = 0;
	attr_info info;
	// Taken only as a whole, non-negative int32; otherwise the length stays -1.
	if (node.GetAttrInfo("Audio:Length", &info) == B_OK && info.type == B_INT32_TYPE
		&& node.ReadAttr("Audio:Length", B_INT32_TYPE, 0, &seconds, sizeof seconds)
			== sizeof seconds
		&& seconds >= 0)
		match.length = seconds;
}

std::string VolumeName(BVolume& volume)
{
	char name[B_FILE_NAME_LENGTH] = "";
	if (volume.GetName(name) != B_OK || !*name)
		return "volume " + std::to_string(volume.Device());
	return name;
}
}  // namespace

// Defined here, where BQuery is a complete type, because destroying the unique_ptrs in fLive
// requires it.
SavedQuery::SavedQuery() = default;
SavedQuery::~SavedQuery() = default;

bool SavedQuery::MatchFromUpdate(const BMessage& update, Match* match, bool* created)
{
	int32 opcode = 0, device = 0;
	int64 directory = 0;
	const char* name = nullptr;
	const char* path = nullptr;
	// Each field is checked before match or created is written, so false leaves both untouched.
	if (update.what != B_QUERY_UPDATE || update.FindInt32("opcode", &opcode) != B_OK
		|| (opcode != B_ENTRY_CREATED && opcode != B_ENTRY_REMOVED)
		|| update.FindInt32("device", &device) != B_OK
		|| update.FindInt64("directory", &directory) != B_OK
		|| update.FindString("name", &name) != B_OK || update.FindString("be:path", &path) != B_OK)
		return false;
	*match = Match();
	match->ref = entry_ref(device, ino_t(directory), name);
	match->path = path;
	*created = opcode == B_ENTRY_CREATED;
	// A removed file may be gone, and its path is enough to find the row.
	if (*created)
		ReadTags(*match);
	return true;
}

status_t SavedQuery::Fail(status_t status, const std::string& text)
{
	fError = text + ": " + strerror(status);
	return status;
}

status_t SavedQuery::ReadPredicate()
{
	BNode node(fPath.c_str());
	status_t status = node.InitCheck();
	if (status != B_OK)
		return Fail(status, "Cannot open the saved query \"" + fPath + "\"");
	attr_info info;
	status = node.GetAttrInfo(kPredicateAttribute, &info);
	if (status != B_OK)
		return Fail(status,
			"\"" + fPath + "\" holds no query (attribute " + kPredicateAttribute + ")");
	if (info.size <= 0 || info.size > kMaxPredicate)
		return Fail(B_BAD_DATA, "The query in \"" + fPath + "\" is empty or too long");
	std::string bytes(static_cast<size_t>(info.size), '\0');
	ssize_t read = node.ReadAttr(kPredicateAttribute, B_STRING_TYPE, 0, bytes.data(), bytes.size());
	if (read < 0)
		return Fail(static_cast<status_t>(read), "Cannot read the query in \"" + fPath + "\"");
	bytes.resize(static_cast<size_t>(read));
	// Stored with its NUL; anything after a NUL is not part of the predicate.
	fPredicate = bytes.substr(0, bytes.find('\0'));
	// An attribute holding a lone NUL has size 1 and passes the size check above, but ends up
	// empty here.
	if (fPredicate.empty())
		return Fail(B_BAD_DATA, "The query in \"" + fPath + "\" is empty");
	return B_OK;
}

status_t SavedQuery::Run(const char* path)
{
	// Set first, since the error texts name it. Clearing fLive deletes the queries of an earlier
	// Run and so ends their updates; fTarget is kept.
	fPath = path ? path : "";
	fPredicate.clear();
	fMatches.clear();
	fError.clear();
	fWarnings.clear();
	fLive.clear();
	status_t status = ReadPredicate();
	if (status != B_OK)
		return status;

	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		// On the heap, so that a live query can move into fLive and outlast this pass.
		auto owned = std::make_unique<BQuery>();
		BQuery& query = *owned;
		query.SetVolume(&volume);
		// Volume, predicate and target must be set before Fetch; a BQuery refuses changes after
		// it.
		status = query.SetPredicate(fPredicate.c_str());
		if (status == B_OK && fTarget.IsValid())
			status = query.SetTarget(fTarget);
		if (status == B_OK)
			status = query.Fetch();
		// B_BAD_VALUE is laid to the predicate, not the volume: the whole run fails and matches
		// from earlier volumes are dropped.
		if (status == B_BAD_VALUE) {
			fMatches.clear();
			fLive.clear();
			fError = "The query in \"" + fPath + "\" is not valid: " + fPredicate;
			return status;
		}
		if (status != B_OK) {
			fWarnings.push_back(
				"Cannot run the query on " + VolumeName(volume) + ": " + strerror(status));
			continue;
		}
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK) {
			BEntry entry(&ref);
			BPath hostPath;
			if (entry.GetPath(&hostPath) != B_OK)
				continue;
			Match match;
			match.ref = ref;
			match.path = hostPath.Path();
			ReadTags(match);
			fMatches.push_back(std::move(match));
		}
		if (fTarget.IsValid())
			fLive.push_back(std::move(owned));
	}
	// Also reached when volumes failed or nothing matched; the failures are then in fWarnings.
	return B_OK;
}
