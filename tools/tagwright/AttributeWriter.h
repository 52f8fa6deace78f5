// Puts a track's attributes onto its file through BNode, so the volume's indexes follow.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "AttributeValue.h"

class AttributeWriter {
public:
	enum Result {
		kWritten,  // at least one attribute was (or, dry, would be) written
		// Every attribute already held exactly these bytes and type (with force, also when
		// only the index rows of a file that refuses attributes were written).
		kUnchanged,
		kFailed,
	};

	// Compares each value with what the file holds and writes only those that differ, so
	// re-running on an unchanged file touches nothing (not even its ctime). With force,
	// every value is written (to bring a freshly created index up to date). With dryRun,
	// only answers what would change. changed receives the names of the differing values.
	// The node is opened by ref when one is given (path still names it in messages).
	// With expected, the file must be that one (device and inode, as the walk checked
	// it): looked at by path first (not following a last link unless the walk did), so that
	// nothing else is even opened, and the opened node checked again, since every write goes
	// through it. A path swapped for a link or another file meanwhile is not written.
	// keptWhy, when given, receives why values written went to the user's index rather
	// than onto the file (BNode::bekit_KeptReason), B_OK when they went onto the file.
	// Unless tagsWin, a value set by hand is kept (even with force): one that differs from
	// the tag and from what tagwright last wrote there while the tag is still what it was
	// then (TagDigests.h); byHand receives the names of those.
	struct Expected {
		dev_t device = 0;
		ino_t inode = 0;
		bool direct = true;  // reached by its own name, not through a symbolic link
	};
	// How a write goes: dryRun says what would change and writes nothing; force writes
	// values the file already holds; tagsWin lets a tag replace a value set by hand.
	struct Mode {
		bool dryRun = false;
		bool force = false;
		bool tagsWin = true;
	};
	static Result Apply(const std::string& path, const struct entry_ref* ref,
		const std::vector<AttributeValue>& values, Mode mode, std::vector<std::string>& changed,
		std::string& error, const Expected* expected = nullptr, status_t* keptWhy = nullptr,
		std::vector<std::string>* byHand = nullptr);

	// True when the file already holds value exactly.
	static bool Holds(const class BNode& node, const AttributeValue& value);
};
