// Console lines of a long loop, written to standard output in blocks rather than a write per
// line: the live discovery prints three lines per file, and a million files would otherwise
// cost three million writes. The bytes are the same and in the same order. A line goes out at
// once when nothing was written for kMaxDelay (so the first one does), later ones in a block
// once it is large or kMaxDelay has passed: a reader of the console still sees progress.
// Whoever prints to standard output by other means flushes the batch first.
//
// Lifetime and threads: one loop's, on one thread; flushed when destroyed.
#pragma once

#include <string>

#include <SupportDefs.h>

class ConsoleBatch {
public:
	static constexpr size_t kBlock = 64 * 1024;
	static constexpr bigtime_t kMaxDelay = 100000;

	ConsoleBatch();
	~ConsoleBatch();
	ConsoleBatch(const ConsoleBatch&) = delete;
	ConsoleBatch& operator=(const ConsoleBatch&) = delete;

	// Appends `prefix`, `text` and a line break.
	void Line(const char* prefix, const char* text);
	// Writes out what is held.
	void Flush();

private:
	std::string fText;
	bigtime_t fWritten = 0;
};
