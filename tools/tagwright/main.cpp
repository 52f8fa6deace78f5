// tagwright [-r] [-n] [-q] PATH...: audio tags become indexed file attributes.
// tagwright --watch DIR... / --unwatch DIR...: the keeper tags new music there (WatchList.h).
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#include "AttrIndex.h"
#include "Tagwright.h"
#include "ProgramManual.h"
#include "WatchList.h"

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	Tagwright::Options options;
	std::string error;
	if (!Tagwright::ParseArguments(argc, argv, options, error)) {
		fprintf(stderr, "tagwright: %s\n%s\n", error.c_str(), Tagwright::Usage());
		return 2;
	}
	if (options.watch != Tagwright::Options::Watch::None)
		return WatchList::Change(options.paths, options.watch == Tagwright::Options::Watch::Add,
			stdout, stderr);
	options.progress = isatty(STDERR_FILENO);
	// The reader and writer threads allocate and free a little per file: their heaps grow
	// in large steps and are not handed back between files, since every change of a heap's
	// size takes the memory map lock that every other thread's page faults wait on.
	mallopt(M_TOP_PAD, 4 << 20);
	mallopt(M_TRIM_THRESHOLD, 64 << 20);
	// A first run puts every title, album and artist in its own place in the index, so
	// with the usual 16 MiB page cache each row of a large library reads its page back
	// from the kernel; the cache is filled only as far as the index needs.
	bekit::AttrIndex::SetPageCache(256 << 10);
	Tagwright run(options, stdout, stderr);
	return run.Run();
}
