// reindex [-r] [-f] PATH...: brings attributes written by other programs into the indexes.
#include <cstring>
#include <string>

#include <Errors.h>
#include <Reindex.h>

#include "ToolSupport.h"
#include "ProgramManual.h"

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	bool recursive = false;
	bool force = false;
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
			else
				bad = true;
		}
	}
	if (bad || i >= argc) {
		attrtools::Complain("reindex", "usage: reindex [-r] [-f] PATH...");
		return 2;
	}
	bool ok = true;
	for (; i < argc; i++) {
		bool reported = false;
		status_t status = bekit::Reindex(argv[i], recursive, nullptr,
			[&reported](const char* path, status_t error) {
				attrtools::Complain("reindex", std::string(path) + ": " + attrtools::Describe(error));
				reported = true;
			}, force);
		if (status != B_OK && !reported)
			attrtools::Complain("reindex", std::string(argv[i]) + ": " + attrtools::Describe(status));
		// A file named on the way fails the run too, though the walk went on past it.
		if (status != B_OK || reported)
			ok = false;
	}
	return ok ? 0 : 1;
}
