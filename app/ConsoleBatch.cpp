#include "ConsoleBatch.h"

#include <cstdio>
#include <cstring>

#include <OS.h>

ConsoleBatch::ConsoleBatch()
{
	fText.reserve(kBlock + 4096);
}

ConsoleBatch::~ConsoleBatch()
{
	Flush();
}

void ConsoleBatch::Line(const char* prefix, const char* text)
{
	fText.append(prefix);
	fText.append(text, strlen(text));
	fText.push_back('\n');
	// The first line goes out at once, as does the first after a quiet spell.
	if (fText.size() >= kBlock || system_time() - fWritten >= kMaxDelay)
		Flush();
}

void ConsoleBatch::Flush()
{
	if (fText.empty())
		return;
	// One hold of the stream: lines of other threads never land inside the block.
	flockfile(stdout);
	fwrite(fText.data(), 1, fText.size(), stdout);
	fflush(stdout);
	funlockfile(stdout);
	fText.clear();
	fWritten = system_time();
}
