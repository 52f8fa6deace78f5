#include "IndexBatch.h"

#include <Errors.h>
#include <OS.h>

#include "AttrIndex.h"
#include "KillPoint.h"
#include "RunIntents.h"
#include "SharedTransaction.h"
#include "VolumeTable.h"

namespace {

// Small enough that other writers to the volume's index wait briefly at most.
const size_t kMaxFiles = 256;
constexpr bigtime_t kMaxDuration = 200000;

}  // namespace

IndexBatch::IndexBatch(RunIntents* intents) : fIntents(intents)
{}

IndexBatch::~IndexBatch()
{
	std::vector<File> ignored;
	Commit(ignored);
}

bool IndexBatch::Joins(dev_t device) const
{
	if (!fEntered || device != fDevice || fReopen)
		return false;
	return !fTransaction || (fCount < kMaxFiles && system_time() - fStarted <= kMaxDuration);
}

void IndexBatch::Enter(dev_t device, std::vector<File>& replay)
{
	if (Joins(device)) {
		fCount++;
		return;
	}
	Commit(replay);
	fEntered = true;
	fDevice = device;
	// The files of a failed batch are written again one by one before another batch opens:
	// inside it, their rows would go with its commit, and be lost unseen should it fail too.
	fReopen = !replay.empty();
	if (fReopen)
		return;
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ByDevice(device);
	if (volume == nullptr || !bekit::AttrIndex::Exists(*volume))
		return;
	std::shared_ptr<bekit::AttrIndex> index;
	// Without the intents committed, the writes go one by one, each announcing itself.
	if (bekit::AttrIndex::Open(*volume, false, &index) != B_OK
		|| (fIntents && !fIntents->Cover(*volume, index)))
		return;
	auto transaction = std::make_unique<bekit::SharedTransaction>(index);
	if (transaction->Status() != B_OK)
		return;
	fTransaction = std::move(transaction);
	fCount = 1;
	fStarted = system_time();
}

void IndexBatch::Done(File file, bool failed, std::vector<File>& replay)
{
	if (!fTransaction)
		return;
	fFiles.push_back(std::move(file));
	if (failed) {
		// Whether the failure rolled the transaction back or came before it touched the
		// index, ending it here and writing the batch again leaves no entry missing.
		CommitOpen();
		fEntered = false;
		replay.insert(replay.end(), fFiles.begin(), fFiles.end());
		fFiles.clear();
	}
}

void IndexBatch::Flush()
{
	if (fTransaction)
		fTransaction->Index()
			.FlushLater();  // a failed row fails the commit, which hands the files back
}

void IndexBatch::Commit(std::vector<File>& replay)
{
	fEntered = false;
	if (!fTransaction)
		return;
	if (CommitOpen() != B_OK)
		replay.insert(replay.end(), fFiles.begin(), fFiles.end());
	fFiles.clear();
}

status_t IndexBatch::CommitOpen()
{
	bekit::KillPoint("row");
	status_t status = fTransaction->Commit();
	fTransaction.reset();
	if (status == B_OK)
		bekit::KillPoint("commit");
	return status;
}
