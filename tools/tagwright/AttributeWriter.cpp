#include "AttributeWriter.h"

#include <Errors.h>
#include <Node.h>

#include "KeptAttributes.h"
#include "TagDigests.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool AttributeWriter::Holds(const BNode& node, const AttributeValue& value)
{
	attr_info info;
	if (node.GetAttrInfo(value.name.c_str(), &info) != B_OK || info.type != value.type
		|| info.size != static_cast<off_t>(value.bytes.size()))
		return false;
	std::string current(value.bytes.size(), '\0');
	ssize_t got = node.ReadAttr(value.name.c_str(), value.type, 0, current.data(), current.size());
	return got == static_cast<ssize_t>(current.size()) && current == value.bytes;
}

// Whether the file's value of `value.name` was set by someone else since tagwright wrote
// it from a tag that still says the same.
static bool SetByHand(const BNode& node, const AttributeValue& value, const TagDigests& digests)
{
	int64 wrote;
	attr_info info;
	if (!digests.Known(value.name, &wrote) || TagDigests::Of(value.type, value.bytes) != wrote
		|| node.GetAttrInfo(value.name.c_str(), &info) != B_OK)
		return false;
	std::string current(static_cast<size_t>(info.size), '\0');
	ssize_t got = node.ReadAttr(value.name.c_str(), info.type, 0, current.data(), current.size());
	if (got < 0)
		return false;
	current.resize(static_cast<size_t>(got));
	return TagDigests::Of(info.type, current) != wrote;
}

AttributeWriter::Result AttributeWriter::Apply(const std::string& path, const entry_ref* ref,
	const std::vector<AttributeValue>& values, Mode mode, std::vector<std::string>& changed,
	std::string& error, const Expected* expected, status_t* keptWhy,
	std::vector<std::string>* byHand)
{
	const bool dryRun = mode.dryRun;
	const bool force = mode.force;
	const bool tagsWin = mode.tagsWin;
	// The file's kept values (where it refuses attributes) are read once for all of this.
	bekit::KeptAttributes::FileScope scope;
	changed.clear();
	if (keptWhy != nullptr)
		*keptWhy = B_OK;
	auto swapped = [&error] {
		error = "replaced by another file or a link during the run: not written";
		return kFailed;
	};
	if (expected) {
		int probe = open(path.c_str(), O_PATH | O_CLOEXEC | (expected->direct ? O_NOFOLLOW : 0));
		struct stat seen;
		bool same = probe >= 0 && fstat(probe, &seen) == 0 && seen.st_dev == expected->device
			&& seen.st_ino == expected->inode;
		if (probe >= 0)
			close(probe);
		if (!same && probe >= 0)
			return swapped();
	}
	BNode node;
	// A ref gone stale (its directory moved) is tried again by path, for the same message.
	status_t status = ref != nullptr ? node.SetTo(ref) : B_NO_INIT;
	if (status != B_OK)
		status = node.SetTo(path.c_str());
	if (status != B_OK) {
		error = bekit_status_description(status);
		return kFailed;
	}
	// Every write goes through this descriptor: what it reaches is what was checked.
	struct stat opened;
	if (expected
		&& (node.GetStat(&opened) != B_OK || opened.st_dev != expected->device
			|| opened.st_ino != expected->inode))
		return swapped();
	TagDigests digests(node.bekit_Path());
	std::vector<const AttributeValue*> pending;
	std::vector<const AttributeValue*> held;
	for (const AttributeValue& value : values) {
		if (Holds(node, value)) {
			held.push_back(&value);
			if (!force)
				continue;
		} else if (!tagsWin && SetByHand(node, value, digests)) {
			if (byHand != nullptr)
				byHand->push_back(value.name);
			continue;
		}
		pending.push_back(&value);
		changed.push_back(value.name);
	}
	auto record = [&] {
		std::vector<std::pair<std::string, int64>> wrote;
		for (const AttributeValue* value : held)
			wrote.emplace_back(value->name, TagDigests::Of(value->type, value->bytes));
		for (const AttributeValue* value : pending)
			wrote.emplace_back(value->name, TagDigests::Of(value->type, value->bytes));
		digests.Record(wrote);
	};
	if (pending.empty()) {
		if (!dryRun)
			record();
		return kUnchanged;
	}
	if (dryRun)
		return kWritten;
	// Values a file refuses go to the user's index; a file of one's own that refuses
	// writes all the same (immutable) is named before anything is tried, so no write fails
	// half-way into an index transaction.
	status_t place = node.bekit_KeptReason();
	if (place == B_OK && access(path.c_str(), W_OK) != 0) {
		error = std::string("cannot write attributes: ")
			+ bekit_status_description(bekit_status_from_errno(errno));
		return kFailed;
	}
	if (keptWhy != nullptr)
		*keptWhy = place;
	for (const AttributeValue* value : pending) {
		ssize_t written = node.WriteAttr(value->name.c_str(), value->type, 0, value->bytes.data(),
			value->bytes.size());
		if (written != static_cast<ssize_t>(value->bytes.size())) {
			status_t why = written < 0 ? static_cast<status_t>(written) : B_IO_ERROR;
			error = "cannot write " + value->name + ": " + bekit_status_description(why);
			return kFailed;
		}
	}
	record();
	// Values the file held already, only their rows written: to a file that refuses
	// attributes nothing was written at all (a tree someone else tagged).
	if (place != B_OK && pending.size() <= held.size()) {
		bool allHeld = true;
		for (const AttributeValue* value : pending)
			allHeld = allHeld && std::find(held.begin(), held.end(), value) != held.end();
		if (allHeld)
			return kUnchanged;
	}
	return kWritten;
}
