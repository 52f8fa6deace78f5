// bekit-query-viewer FILE...         one window per saved query file
// bekit-query-viewer --list FILE...  the matches on standard output, one host path per line
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QueryViewerApp.h"
#include "SavedQuery.h"
#include "ProgramManual.h"

namespace {

// Status 2 sets a wrong call apart from the 1 of a failed query.
int Usage()
{
	fprintf(stderr, "usage: bekit-query-viewer [--list] FILE...\n");
	return 2;
}

// A file that fails is reported and the rest still run; the exit status remembers it.
int List(int count, char** files)
{
	int result = 0;
	for (int i = 0; i < count; i++) {
		SavedQuery query;
		status_t status = query.Run(files[i]);
		for (const std::string& warning : query.Warnings())
			fprintf(stderr, "bekit-query-viewer: %s\n", warning.c_str());
		if (status != B_OK) {
			fprintf(stderr, "bekit-query-viewer: %s\n", query.Error().c_str());
			result = 1;
			continue;
		}
		for (const SavedQuery::Match& match : query.Matches())
			printf("%s\n", match.path.c_str());
	}
	// Output that could not be written also counts as failure.
	return fflush(stdout) == 0 ? result : 1;
}

}  // namespace

int main(int argc, char** argv)
{
	// Zero or more is a finished exit status; a negative value means the arguments are still to be
	// handled.
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	// Recognised only as the first argument; further on it is refused like other options.
	if (argc >= 2 && strcmp(argv[1], "--list") == 0)
		return argc > 2 ? List(argc - 2, argv + 2) : Usage();
	std::vector<std::string> files;
	bool options = true;
	for (int i = 1; i < argc; i++) {
		// After a first -- names starting with a dash are files.
		if (options && strcmp(argv[i], "--") == 0)
			options = false;
		else if (options && argv[i][0] == '-')
			return Usage();
		else
			files.push_back(argv[i]);
	}
	if (files.empty())
		return Usage();
	QueryViewerApp app(std::move(files));
	app.Run();
	return 0;
}
