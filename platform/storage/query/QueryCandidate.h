// One index row being confirmed on its file: what reading it found so far, and what goes
// with the hit to the read cache (the descriptor it was read through, and when).
#pragma once

#include <unistd.h>

#include "AttrStore.h"
#include "index/IndexRow.h"
#include "Predicate.h"
#include "QueryScan.h"
#include "ReadCache.h"

namespace bekit {

struct QueryCandidate {
	// `stamp` is taken before the file is opened: a rename through the kit during the open
	// outdates the hit.
	QueryCandidate(const QueryScan& scanned, const IndexRow& indexed, int fd,
		ReadCache::Stamp stamp, bool mayBeKept, KeptAttributes::Session* session)
		: scan(scanned), row(indexed), store(fd, indexed.path, mayBeKept, session)
	{
		hit.fd = fd;
		hit.stamp = stamp;
	}
	~QueryCandidate()
	{
		if (hit.fd >= 0)
			close(hit.fd);
	}
	QueryCandidate(const QueryCandidate&) = delete;
	QueryCandidate& operator=(const QueryCandidate&) = delete;

	const QueryScan& scan;
	const IndexRow& row;
	// The descriptor the file was opened by (-1: read by path), and when.
	ReadCache::Hit hit;
	AttrStore store;
	// Set when the file is no longer there.
	bool gone = false;
	// Set when the file will not show its attributes: they are then the index's.
	bool fromIndex = false;
	// What reading the scanned attribute answered.
	status_t ownStatus = B_OK;
	// Every value taken from the index is the file's exact bytes.
	bool bytesKnown = true;

	// The scanned attribute is not there (as opposed to not readable).
	bool OwnAbsent(const Predicate::Attribute& own) const
	{
		return !own.present && ownStatus == B_ENTRY_NOT_FOUND;
	}
};

}  // namespace bekit
