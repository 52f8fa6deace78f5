#include "ProgressLine.h"

ProgressLine::ProgressLine(FILE* stream, bool enabled, size_t total)
	:
	fStream(stream),
	fEnabled(enabled),
	fTotal(total),
	fStart(std::chrono::steady_clock::now()),
	fLastDraw(fStart - std::chrono::seconds(1))
{
}

int
ProgressLine::Format(char* buffer, size_t size, size_t done, size_t total, double perSecond)
{
	return snprintf(buffer, size, "%zu/%zu files, %.0f files/s", done, total, perSecond);
}

void
ProgressLine::Update(size_t done)
{
	fDone = done;
	if (!fEnabled)
		return;
	auto now = std::chrono::steady_clock::now();
	if (now - fLastDraw < std::chrono::milliseconds(100) && done != fTotal)
		return;
	fLastDraw = now;
	double seconds = std::chrono::duration<double>(now - fStart).count();
	char line[96];
	Format(line, sizeof(line), done, fTotal, seconds > 0 ? done / seconds : 0.0);
	fprintf(fStream, "\r\033[K%s", line);
	fflush(fStream);
	fShown = true;
}

void
ProgressLine::Clear()
{
	if (!fShown)
		return;
	fprintf(fStream, "\r\033[K");
	fflush(fStream);
	fShown = false;
	fLastDraw = std::chrono::steady_clock::now() - std::chrono::seconds(1);
}
