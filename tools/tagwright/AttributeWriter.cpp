#include "AttributeWriter.h"

#include <Errors.h>
#include <Node.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool
AttributeWriter::Holds(const BNode& node, const AttributeValue& value)
{
	attr_info info;
	if (node.GetAttrInfo(value.name.c_str(), &info) != B_OK || info.type != value.type
		|| info.size != static_cast<off_t>(value.bytes.size()))
		return false;
	std::string current(value.bytes.size(), '\0');
	ssize_t got = node.ReadAttr(value.name.c_str(), value.type, 0, current.data(),
		current.size());
	return got == static_cast<ssize_t>(current.size()) && current == value.bytes;
}

AttributeWriter::Result
AttributeWriter::Apply(const std::string& path, const entry_ref* ref,
	const std::vector<AttributeValue>& values, bool dryRun, bool force,
	std::vector<std::string>& changed, std::string& error, const Expected* expected)
{
	changed.clear();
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
	if (expected && (node.GetStat(&opened) != B_OK || opened.st_dev != expected->device
		|| opened.st_ino != expected->inode))
		return swapped();
	std::vector<const AttributeValue*> pending;
	for (const AttributeValue& value : values) {
		if (force || !Holds(node, value)) {
			pending.push_back(&value);
			changed.push_back(value.name);
		}
	}
	if (pending.empty())
		return kUnchanged;
	if (dryRun)
		return kWritten;
	// A file that refuses writes (read-only, immutable) is named before anything is tried,
	// so no write fails half-way into an index transaction.
	if (access(path.c_str(), W_OK) != 0) {
		error = std::string("cannot write attributes: ")
			+ bekit_status_description(bekit_status_from_errno(errno));
		return kFailed;
	}
	for (const AttributeValue* value : pending) {
		ssize_t written = node.WriteAttr(value->name.c_str(), value->type, 0,
			value->bytes.data(), value->bytes.size());
		if (written != static_cast<ssize_t>(value->bytes.size())) {
			status_t why = written < 0 ? static_cast<status_t>(written) : B_IO_ERROR;
			error = "cannot write " + value->name + ": " + bekit_status_description(why);
			return kFailed;
		}
	}
	return kWritten;
}
