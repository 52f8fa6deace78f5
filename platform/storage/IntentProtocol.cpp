/*
 * Brackets a caller's file and row changes between recording intents in an index and removing
 * them, within one index transaction. A failed step leaves the loop, and one shared closure then
 * cleans up and hands the failing status back.
 */
#include "IntentProtocol.h"

#include "IndexLock.h"
#include "IndexTransaction.h"
#include "KillPoint.h"
#include "KitAssert.h"

namespace bekit {

namespace {

void Pass(const char* killPoint)
{
	if (killPoint)
		KillPoint(killPoint);
}

}  // namespace

status_t IntentProtocol::Run(const IndexLock& lock, const Write& write)
{
	AttrIndex& index = lock.Index();
	BEKIT_ASSERT(index.LockHeld());
	auto undo = [&write]() {
		if (write.undo)
			write.undo();
	};

	// intend
	std::vector<int64> intents;
	status_t status = index.Intend(write.intents, &intents);
	if (status != B_OK) {
		undo();
		return status;
	}
	// begin, change, fulfil, commit: any failure ends in the same three steps.
	IndexTransaction transaction(lock);
	auto fail = [&](status_t failed) {
		// The rollback has to come first: the removal of the intents must not run inside the
		// transaction being abandoned, or it would be undone too. They go last, after the files
		// are back.
		transaction.Rollback();
		undo();
		index.Fulfil(intents);
		return failed;
	};
	if (status = transaction.Status(); status != B_OK)
		return fail(status);
	for (const Step& step : write.change) {
		if (status != B_OK)
			break;
		if (step.run)
			status = step.run();
		Pass(step.killPoint);
	}
	if (write.settled) {
		if (status != B_OK)
			return fail(status);
		index.Fulfil(intents);
		transaction.Commit();
		return B_OK;
	}
	if (status == B_OK)
		status = index.Fulfil(intents);
	Pass(write.fulfilKillPoint);
	if (status == B_OK)
		status = transaction.Commit();
	if (status != B_OK)
		return fail(status);
	Pass(write.commitKillPoint);
	return B_OK;
}

}  // namespace bekit
