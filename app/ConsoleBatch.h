// Console lines of a long loop, written to standard output in blocks rather than a write per
// line. The console is line-buffered (main.cpp) so that it can be read as it happens, and so
// every line would be a write() of its own: the live discovery prints three lines per file,
// collecting a whole library four. The bytes are the same and in the same order. A line goes
// out at once when nothing was written for kMaxDelay (so the first one does), later ones in a
// block once it is large or kMaxDelay has passed: a reader of the console still sees
// progress. Each block goes out under one hold of the stream, so no other thread's line lands
// inside a report. Whoever prints to standard output by other means flushes the batch first.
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
	// Appends `text` as it is ("(null)" for nullptr).
	void Append(const char* text);
	// `label` verbatim, the status's name when it is a well-known one, then its
	// description: the report FL_app::error_check writes.
	void Report(const char* label, status_t status);
	// Writes out what is held.
	void Flush();

private:
	void FlushWhenDue();

	std::string fText;
	bigtime_t fWritten = 0;
};
