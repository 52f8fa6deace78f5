// Console lines gathered and written to standard output in blocks.
//
// The console is line-buffered (main.cpp), so that it can be read as it happens, and so
// every line is a write() of its own: collecting a whole library would make four per file.
// The lines a loop writes per file go here instead and out in blocks of about 64 KiB, each
// under one hold of the stream, so that no other thread's line lands inside a report.
// What is pending goes out at Flush and on destruction; nothing else writes to the console
// in between on this thread, so the bytes and their order are what they are line by line.
#pragma once

#include <string>

#include <SupportDefs.h>

class ConsoleBatch {
public:
	ConsoleBatch() = default;
	ConsoleBatch(const ConsoleBatch&) = delete;
	ConsoleBatch& operator=(const ConsoleBatch&) = delete;
	~ConsoleBatch() { Flush(); }

	void Append(const char* text);
	// `label` verbatim, the status's name when it is a well-known one, then its
	// description: the report FL_app::error_check writes.
	void Report(const char* label, status_t status);
	void Flush();

private:
	static constexpr size_t kBlock = 64 * 1024;

	void FlushWhenFull()
	{
		if (fPending.size() >= kBlock)
			Flush();
	}

	std::string fPending;
};
