// reindex [-r] PATH...: brings attributes written by other programs into the indexes.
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
	int i = 1;
	if (i < argc && strcmp(argv[i], "-r") == 0) {
		recursive = true;
		i++;
	}
	if (i >= argc) {
		attrtools::Complain("reindex", "usage: reindex [-r] PATH...");
		return 2;
	}
	bool ok = true;
	for (; i < argc; i++) {
		bool reported = false;
		status_t status = bekit::Reindex(argv[i], recursive, nullptr,
			[&reported](const char* path, status_t error) {
				attrtools::Complain("reindex", std::string(path) + ": " + attrtools::Describe(error));
				reported = true;
			});
		if (status != B_OK && !reported)
			attrtools::Complain("reindex", std::string(argv[i]) + ": " + attrtools::Describe(status));
		// A file named on the way fails the run too, though the walk went on past it.
		if (status != B_OK || reported)
			ok = false;
	}
	return ok ? 0 : 1;
}
