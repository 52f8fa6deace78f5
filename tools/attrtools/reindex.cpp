// reindex [-r] [-f] [-c] PATH...: brings attributes written by other programs into the
// indexes. A volume without indexes is named in one line with how to make them; -c makes
// the ones tagwright makes first.
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include <Errors.h>
#include <Volume.h>
#include <fs_index.h>
#include <fs_info.h>

#include "Reindex.h"
#include "TrackAttributes.h"

#include "ToolSupport.h"
#include "ProgramManual.h"

// Whether the volume of `path` has any index to bring attributes into; with `create`,
// makes tagwright's first. False, said on standard error, when it has none (nothing failed:
// there is nothing to do) or they could not be made (`*failed`).
static bool Indexed(const char* path, bool create, bool* failed)
{
	dev_t device = dev_for_path(path);
	struct stat st;
	if (status_t(device) < 0 || lstat(path, &st) != 0)
		return true;  // the walk names what is wrong with the path
	BVolume volume(device);
	bool any = false;
	if (fs_index_dir* dir = fs_open_index_dir(device)) {
		any = fs_read_index_dir(dir) != nullptr;
		fs_close_index_dir(dir);
	}
	if (any)
		return true;
	if (!create) {
		attrtools::Complain("reindex",
			std::string(path) + ": the volume " + volume.bekit_Root()
				+ " has no indexes, so there is nothing to bring in; reindex -c makes the ones "
				  "tagwright makes (Audio:Genre and the others), mkindex NAME any other");
		return false;
	}
	for (const TrackAttributes::Index& index : TrackAttributes::Indexes()) {
		status_t status = fs_create_index(device, index.name, index.type, 0);
		if (status != B_OK) {
			attrtools::Complain("reindex",
				std::string(volume.bekit_Root())
					+ ": cannot create "
					  "index "
					+ index.name + ": " + attrtools::Describe(status));
			*failed = true;
			return false;
		}
	}
	fprintf(stderr, "reindex: %s: %zu indexes created\n", volume.bekit_Root(),
		TrackAttributes::Indexes().size());
	return true;
}

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	bool recursive = false;
	bool force = false;
	bool create = false;
	int i = 1;
	bool bad = false;
	for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
		if (strcmp(argv[i], "--") == 0) {
			i++;
			break;
		}
		for (const char* flag = argv[i] + 1; *flag; flag++) {
			if (*flag == 'r')
				recursive = true;
			else if (*flag == 'f')
				force = true;  // read every file, whatever its stamp says
			else if (*flag == 'c')
				create = true;  // make tagwright's indexes where there are none
			else
				bad = true;
		}
	}
	if (bad || i >= argc) {
		attrtools::Complain("reindex", "usage: reindex [-r] [-f] [-c] PATH...");
		return 2;
	}
	bool ok = true;
	for (; i < argc; i++) {
		bool failed = false;
		if (!Indexed(argv[i], create, &failed)) {
			ok = ok && !failed;
			continue;
		}
		bool reported = false;
		status_t status = bekit::Reindex(
			argv[i], recursive, nullptr,
			[&reported](const char* path, status_t error) {
				attrtools::Complain("reindex",
					std::string(path) + ": " + attrtools::Describe(error));
				reported = true;
			},
			force);
		if (status != B_OK && !reported)
			attrtools::Complain("reindex",
				std::string(argv[i]) + ": " + attrtools::Describe(status));
		// A file named on the way fails the run too, though the walk went on past it.
		if (status != B_OK || reported)
			ok = false;
	}
	return ok ? 0 : 1;
}
