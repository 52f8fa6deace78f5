// The per-file stamps of a tagwright run (see FileStamp.h): which files a re-run may count
// as unchanged without opening them, and the new stamps of the files it read or wrote,
// written at the end of the run once every batch of index rows is committed.
#pragma once

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FileCollector.h"
#include "FileStamp.h"

class RunIntents;

class StampKeeper {
public:
	// Made just before the walk, whose looks it then dates. skip: a matching stamp spares
	// a file (not with -f); record: new stamps are written (not in a dry run).
	StampKeeper(const std::vector<std::string>& paths, bool skip, bool record);
	~StampKeeper();
	StampKeeper(const StampKeeper&) = delete;
	StampKeeper& operator=(const StampKeeper&) = delete;

	// A listed file's key in the index, its canonical path; empty when it was reached
	// through a symbolic link (such a file is always read). Into `key`, whose room is
	// used again from file to file.
	void KeyOf(const std::string& path, const FileCollector::Seen& seen, std::string* key) const;

	// Whether the file may be counted unchanged without being opened.
	bool Spares(const std::string& key, const FileCollector::Seen& seen);

	// A file read and found as it should be (attributes and rows): stamped as the walk saw
	// it, before it was read.
	void Read(const std::string& path, const std::string& key, const bekit::FileStamp& look);
	// A file whose attribute writes have just returned.
	void Written(const std::string& path, const std::string& key);
	void Forget(const std::string& path);

	// After the run's last batch: the new stamps, and the fulfilment of the run's intents,
	// in one transaction per index. A just-written file is stamped once the kernel's clock
	// has moved on, and only when it is still as its writes left it.
	void Commit(RunIntents& intents);

private:
	void Load(size_t argument);

	std::vector<std::string> fPaths;
	std::vector<std::string> fCanonical;
	std::thread fLoader;  // loads every argument's stamps, joined before the first lookup
	bool fSkip;
	bool fRecord;
	int64 fWalkStarted;
	// The stamps of the index, sorted by key: the walk asks for them in nearly that order,
	// so most lookups are one comparison at the cursor.
	struct Known {
		size_t offset;  // of the key in fKeys
		size_t length;
		bekit::FileStamp stamp;
	};
	std::string fKeys;
	std::vector<Known> fKnown;
	size_t fCursor = 0;
	const Known* Find(const std::string& key);
	struct Fresh {
		std::string key;
		bekit::FileStamp stamp;
		bool written = false;  // stamp is the look after the writes, to be taken again
	};
	std::map<std::string, Fresh> fFresh;  // by the run's path
};
