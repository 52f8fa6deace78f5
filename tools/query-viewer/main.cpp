// bekit-query-viewer FILE...         one window per saved query file
// bekit-query-viewer --list [-0] FILE...  the matches on standard output, one host path per
//                                     line, escaped (OutputText.h); with -0 raw, NUL-ended
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <DisplayAvailable.h>

#include "OutputText.h"
#include "QueryViewerApp.h"
#include "SavedQuery.h"
#include "ProgramManual.h"

namespace {

int Usage()
{
	fprintf(stderr, "usage: bekit-query-viewer [--list [-0]] FILE...\n");
	return 2;
}

void Complain(const std::string& message)
{
	// The newline is added after escaping, so it still ends the line.
	std::string line = "bekit-query-viewer: " + OutputText::Escape(message) + "\n";
	fwrite(line.data(), 1, line.size(), stderr);
}

// A query that fails is reported and skipped; the rest still run, and the result stays 1 even if
// later ones succeed.
int List(int count, char** files, const OutputText& text)
{
	int result = 0;
	for (int i = 0; i < count; i++) {
		SavedQuery query;
		status_t status = query.Run(files[i]);
		// Warnings are printed whether or not the run succeeded, ahead of any error.
		for (const std::string& warning : query.Warnings())
			Complain(warning);
		if (status != B_OK) {
			Complain(query.Error());
			result = 1;
			continue;
		}
		for (const SavedQuery::Match& match : query.Matches()) {
			std::string line = text.Field(match.path) + text.End();
			fwrite(line.data(), 1, line.size(), stdout);
		}
	}
	// Output is buffered, so a failed write may only show here; it turns a successful run into 1.
	return fflush(stdout) == 0 ? result : 1;
}

}  // namespace

int main(int argc, char** argv)
{
	// An answer of zero or more is the exit code; a negative one means carry on.
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	if (argc >= 2 && strcmp(argv[1], "--list") == 0) {
		// "-0" counts only directly after "--list"; anywhere later it is taken as a file name.
		bool nul = argc > 2 && strcmp(argv[2], "-0") == 0;
		int first = nul ? 3 : 2;
		return argc > first ? List(argc - first, argv + first, OutputText(nul)) : Usage();
	}
	std::vector<std::string> files;
	// After "--" a name may begin with a dash.
	bool options = true;
	for (int i = 1; i < argc; i++) {
		if (options && strcmp(argv[i], "--") == 0)
			options = false;
		else if (options && argv[i][0] == '-')
			return Usage();
		else
			files.push_back(argv[i]);
	}
	if (files.empty())
		return Usage();
	// Checked before the application object is built, so a missing display ends in a message and
	// exit code 1.
	if (std::string why; !bekit::DisplayAvailable(&why)) {
		fprintf(stderr, "bekit-query-viewer: %s\n", why.c_str());
		return 1;
	}
	QueryViewerApp app(std::move(files));
	app.Run();
	return 0;
}
