// The one-line progress display on a terminal: files done of total and files per second.
#pragma once

#include <cstdio>

#include <SupportDefs.h>

class ProgressLine {
public:
	// Draws only when enabled; the caller decides (a terminal, not quiet).
	ProgressLine(FILE* stream, bool enabled, size_t total);

	// Redraws at most ten times a second, and always for the last file.
	void Update(size_t done);
	// Removes the line so that a message can be printed in its place.
	void Clear();

	// "12/40 files, 310 files/s"
	static int Format(char* buffer, size_t size, size_t done, size_t total, double perSecond);

private:
	FILE* fStream;
	bool fEnabled;
	bool fShown = false;
	size_t fTotal;
	size_t fDone = 0;
	bigtime_t fStart;  // system_time()s
	bigtime_t fLastDraw;
};
