// bekit-indexd [--stop]: the per-user index keeper (see IndexDaemon.h). Kit programs start
// it on demand; `--stop` ends the one serving this environment's data directory.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>

#include "IndexDaemon.h"
#include "KeeperLauncher.h"
#include "KeeperLock.h"
#include "PathMapping.h"
#include "ProgramManual.h"

static const char kUsage[] = "usage: bekit-indexd [--stop]";

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	std::string dataDir = bekit::DataDirectory() + "/bekit";
	if (argc == 2 && strcmp(argv[1], "--stop") == 0) {
		if (!KeeperLock::Stop(dataDir))
			fprintf(stderr, "bekit-indexd: no keeper runs for %s\n", dataDir.c_str());
		return 0;
	}
	if (argc != 1) {
		fprintf(stderr, "%s\n", kUsage);
		return 2;
	}
	// Nothing of the caller's stays pinned: not its working directory, not its mask.
	if (chdir("/") != 0)
		return 1;
	umask(077);
	struct stat st;
	if (stat(dataDir.c_str(), &st) != 0) {
		fprintf(stderr, "bekit-indexd: %s: no index to keep\n", dataDir.c_str());
		return 0;
	}
	KeeperLock lock;
	std::string error;
	status_t status = lock.Take(dataDir, &error);
	if (status == B_BUSY)
		return 0;  // another keeper serves it
	if (status != B_OK) {
		fprintf(stderr, "bekit-indexd: %s\n", error.c_str());
		return 1;
	}
	// The indexes it opens must not start keepers of their own.
	setenv("BEKIT_INDEXD", "off", 1);
	IndexDaemon daemon;
	return daemon.Run();
}
