// rc: compiles a resource definition into a resource archive (see ResourceCompiler.h).
//   rc -o ARCHIVE [--depfile FILE] DEFINITION
#include "ResourceCompiler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "ProgramManual.h"

namespace {

int Usage()
{
	fprintf(stderr, "usage: rc -o ARCHIVE [--depfile FILE] DEFINITION\n");
	return 2;
}

// Writes through a temporary file beside the target, so a failure leaves no partial result.
bool WriteAtomically(const std::string& path, const void* data, size_t size)
{
	// The process id keeps two runs writing the same target apart, and staying in the target's
	// directory keeps the rename within one file system, where it replaces the old file in one
	// step.
	std::string temporary = path + ".tmp" + std::to_string(getpid());
	FILE* file = fopen(temporary.c_str(), "wb");
	if (file == nullptr) {
		fprintf(stderr, "rc: cannot write %s: %s\n", temporary.c_str(), strerror(errno));
		return false;
	}
	bool ok = fwrite(data, 1, size, file) == size;
	// The close comes first in the condition so that it also runs after a short write; buffered
	// bytes may only fail to reach the disk here.
	ok = fclose(file) == 0 && ok;
	if (ok && rename(temporary.c_str(), path.c_str()) != 0)
		ok = false;
	if (!ok) {
		fprintf(stderr, "rc: cannot write %s: %s\n", path.c_str(), strerror(errno));
		unlink(temporary.c_str());
	}
	return ok;
}

std::string EscapeForMake(const std::string& path)
{
	std::string out;
	for (char c : path) {
		if (c == ' ' || c == '#' || c == '\\')
			out.push_back('\\');
		if (c == '$')
			out.push_back('$');
		out.push_back(c);
	}
	return out;
}

}  // namespace

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	std::string output, depfile, definition;
	// An option without its value, a second definition and an empty argument all fall through to
	// the usage message.
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "-o" && i + 1 < argc)
			output = argv[++i];
		else if (arg == "--depfile" && i + 1 < argc)
			depfile = argv[++i];
		else if (!arg.empty() && arg[0] != '-' && definition.empty())
			definition = arg;
		else
			return Usage();
	}
	if (output.empty() || definition.empty())
		return Usage();

	ResourceCompiler compiler;
	if (!compiler.CompileFile(definition)) {
		fprintf(stderr, "rc: %s\n", compiler.Error().c_str());
		return 1;
	}
	std::vector<uint8> bytes = compiler.Archive().Flatten();
	if (!WriteAtomically(output, bytes.data(), bytes.size()))
		return 1;
	if (!depfile.empty()) {
		std::string rule = EscapeForMake(output) + ":";
		for (const std::string& input : compiler.Inputs())
			rule += " " + EscapeForMake(input);
		rule += "\n";
		if (!WriteAtomically(depfile, rule.data(), rule.size())) {
			// Without its dependency file the archive would look up to date to a build that tracks
			// no inputs, so it goes too.
			unlink(output.c_str());
			return 1;
		}
	}
	return 0;
}
