/*
 * Rewrites one terminal line in place: Update draws it at a limited rate, and Clear erases it if
 * fShown says one is there.
 */
#include "ProgressLine.h"

#include <OS.h>

namespace {

constexpr bigtime_t kSecond = 1000000;

}  // namespace

// Setting fLastDraw a second back lets the first Update draw without waiting.
ProgressLine::ProgressLine(FILE* stream, bool enabled, size_t total)
	: fStream(stream), fEnabled(enabled), fTotal(total), fStart(system_time()),
	  fLastDraw(fStart - kSecond)
{}

int ProgressLine::Format(char* buffer, size_t size, size_t done, size_t total, double perSecond)
{
	return snprintf(buffer, size, "%zu/%zu files, %.0f files/s", done, total, perSecond);
}

void ProgressLine::Update(size_t done)
{
	fDone = done;
	if (!fEnabled)
		return;
	bigtime_t now = system_time();
	if (now - fLastDraw < kSecond / 10 && done != fTotal)
		return;
	fLastDraw = now;
	double seconds = double(now - fStart) / kSecond;
	char line[96];
	Format(line, sizeof(line), done, fTotal, seconds > 0 ? done / seconds : 0.0);
	// Erasing to the end of the line keeps a shorter text from leaving old characters; without a
	// newline the flush is needed.
	fprintf(fStream, "\r\033[K%s", line);
	fflush(fStream);
	fShown = true;
}

void ProgressLine::Clear()
{
	if (!fShown)
		return;
	fprintf(fStream, "\r\033[K");
	fflush(fStream);
	fShown = false;
	fLastDraw = system_time() - kSecond;
}
