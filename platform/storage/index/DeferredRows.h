// The rows an open transaction has put off: attribute writers on several threads hand
// their rows here and return, and whoever holds the connection's lock writes them in
// (AttrIndex::Flush), so that the writers do not wait for each other at the database.
//
// State: closed (rows refused) or open (taken, from Open until Close). The first row that
// failed to go in stays as the transaction's status until the next Open.
//
// Threads: any; an internal lock is held only for moments, never across SQLite calls.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "IndexRow.h"

namespace bekit {

class DeferredRows {
public:
	struct Row {
		std::string attr;
		bool put;  // else a drop of (attr, row.path)
		IndexRow row;
	};

	// A transaction begins: rows are taken from now on.
	void Open();
	// It ends: rows are refused again; `discard` forgets those still waiting.
	void Close(bool discard);
	// B_NOT_ALLOWED when closed (the caller then writes the row itself); else B_OK and
	// how many rows wait now.
	status_t Add(Row&& row, size_t* waiting);
	// Hands over the rows waiting and answers the first failure so far.
	status_t Take(std::vector<Row>* rows);
	// A row handed over failed to go in.
	void Fail(status_t status);

private:
	std::mutex fLock;
	std::vector<Row> fRows;
	bool fOpen = false;
	status_t fStatus = B_OK;
};

}  // namespace bekit
