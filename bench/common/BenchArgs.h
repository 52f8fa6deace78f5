#pragma once
// What every benchmark's command line shares: where its throwaway data goes when no --dir
// is given, and --help. The data never goes into the working directory (often a build
// tree or a checkout): /var/tmp is disk-backed and keeps user extended attributes where
// /tmp may be a tmpfs without them; BEKIT_BENCH_DIR overrides it.

#include <cstdlib>
#include <cstring>
#include <string>

namespace BenchArgs {

inline std::string DefaultDir()
{
	const char* chosen = getenv("BEKIT_BENCH_DIR");
	return chosen && *chosen ? chosen : "/var/tmp";
}

inline bool IsHelp(const char* arg)
{
	return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

}  // namespace BenchArgs
