/*
 * Collects rows under a short lock until the lock holder of the connection takes them in one
 * batch.
 */
#include "DeferredRows.h"

#include <Errors.h>

namespace bekit {

void DeferredRows::Open()
{
	std::lock_guard<std::mutex> guard(fLock);
	fRows.clear();
	fStatus = B_OK;
	fOpen = true;
}

void DeferredRows::Close(bool discard)
{
	std::lock_guard<std::mutex> guard(fLock);
	fOpen = false;
	if (discard)
		fRows.clear();
}

status_t DeferredRows::Add(Row&& row, size_t* waiting)
{
	std::lock_guard<std::mutex> guard(fLock);
	// A refused row has not been moved from, so the caller can still write it.
	if (!fOpen)
		return B_NOT_ALLOWED;
	fRows.push_back(std::move(row));
	*waiting = fRows.size();
	return B_OK;
}

status_t DeferredRows::Take(std::vector<Row>* rows)
{
	std::lock_guard<std::mutex> guard(fLock);
	rows->swap(fRows);
	return fStatus;
}

void DeferredRows::Fail(status_t status)
{
	std::lock_guard<std::mutex> guard(fLock);
	fStatus = status;
}

}  // namespace bekit
