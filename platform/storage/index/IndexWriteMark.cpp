/*
 * Counts the process's open write transactions and calls the installed mark when the count leaves
 * zero or returns to it.
 */
#include "IndexWriteMark.h"

#include <atomic>
#include <mutex>

namespace bekit {

namespace {

std::atomic<void (*)(bool)> sIndexWriteMark{nullptr};
std::mutex sWritingLock;
int sWriting = 0;  // write transactions of this process open, under sWritingLock

}  // namespace

void IndexWriteMark::Set(void (*mark)(bool writing))
{
	sIndexWriteMark = mark;
}

void IndexWriteMark::Writing(bool writing)
{
	auto mark = sIndexWriteMark.load();
	if (!mark)
		return;
	std::lock_guard<std::mutex> guard(sWritingLock);
	int before = sWriting;
	sWriting += writing ? 1 : -1;
	// Going from 0 to 1 calls mark(true), from 1 to 2 nothing.
	if ((before == 0) != (sWriting == 0))
		mark(writing);
}

}  // namespace bekit
