// Groups the index updates of many files into one transaction of the volume's index
// database. Each attribute write through bekit is otherwise a transaction of its own, and
// the commits, not the attribute writes, would then be most of a run's time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "AttributeValue.h"

namespace bekit {
class SharedTransaction;
}

class IndexBatch {
public:
	struct File {
		std::string path;
		std::vector<AttributeValue> values;
	};

	// intents, when given, are held on each index before its first transaction opens.
	explicit IndexBatch(class RunIntents* intents = nullptr);
	~IndexBatch();

	// Whether the next file on device goes into the current batch: the same volume, and the
	// batch neither full nor old. When not, the caller lets every write of the batch finish
	// before it calls Enter, which then ends the batch.
	bool Joins(dev_t device) const;

	// Before a file's writes: joins the current batch, or commits it (see Commit for
	// replay) and opens one on the file's volume. Without an index database there is
	// nothing to group.
	void Enter(dev_t device, std::vector<File>& replay);

	// After the file's writes, in the order the files entered. A failed write inside the
	// transaction rolls all of it back (the attributes of the files before stay written,
	// their index entries go), so then the files of the batch come back in replay, to be
	// written again one by one; the caller first lets every other write of the batch finish.
	void Done(File file, bool failed, std::vector<File>& replay);

	// Between files: writes the index rows the batch's writes have queued so far, so that
	// the commit at its end is short and the writers do not wait for it.
	void Flush();

	// Commits the open transaction; a failed commit also hands back its files.
	void Commit(std::vector<File>& replay);

private:
	status_t CommitOpen();

	class RunIntents* fIntents;
	std::unique_ptr<bekit::SharedTransaction> fTransaction;  // the batch, while one is open
	bool fEntered = false;  // Enter was called for fDevice (with or without a transaction)
	bool fReopen = false;   // the last commit failed: the next file opens a batch again
	dev_t fDevice = 0;
	size_t fCount = 0;  // files entered into the open transaction
	std::vector<File> fFiles;
	bigtime_t fStarted = 0;  // system_time() of the batch's first file
};
