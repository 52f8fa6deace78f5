// A real program run to its end, its standard output and error captured, for the tests of
// the binaries themselves.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
	int status = -1;  // exit status; -1 when it could not start or was killed
	std::string out;
	std::string err;

	// Runs argv (argv[0] a path) in the current environment; the output goes through
	// files in scratch, an existing directory.
	static ProgramRun Of(std::vector<std::string> argv, const std::string& scratch);
	// The same for a binary of the build (build/bin/NAME).
	static ProgramRun Tool(const std::string& name, std::vector<std::string> args,
		const std::string& scratch);
};
