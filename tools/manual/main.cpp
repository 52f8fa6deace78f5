// bekit-manual: the build's maker of --help answers, man pages and bash completion from the
// programs' manual sources (see ManualSource.h).
//   bekit-manual header VERSION SOURCE OUTPUT       the header with --help and --version
//   bekit-manual man VERSION SOURCE OUTPUT          the man page
//   bekit-manual completion OUTPUT SOURCE...        the bash completion of them all
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Completion.h"
#include "HelpText.h"
#include "ManPage.h"
#include "ManualSource.h"

namespace {

// Through a temporary file, so a failed run leaves no half-written output for make to trust.
bool Write(const std::string& path, const std::string& text)
{
	std::string temporary = path + ".tmp" + std::to_string(getpid());
	{
		std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
		out << text;
		if (!out.flush()) {
			fprintf(stderr, "bekit-manual: cannot write %s\n", temporary.c_str());
			unlink(temporary.c_str());
			return false;
		}
	}
	if (rename(temporary.c_str(), path.c_str()) != 0) {
		fprintf(stderr, "bekit-manual: cannot write %s\n", path.c_str());
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

bool Read(const char* path, ManualSource* source)
{
	std::string error;
	if (source->Read(path, &error))
		return true;
	fprintf(stderr, "bekit-manual: %s\n", error.c_str());
	return false;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc == 5 && (strcmp(argv[1], "header") == 0 || strcmp(argv[1], "man") == 0)) {
		ManualSource source;
		if (!Read(argv[3], &source))
			return 1;
		std::string text =
			strcmp(argv[1], "header") == 0 ? HelpHeader(source, argv[2]) : ManPage(source, argv[2]);
		return Write(argv[4], text) ? 0 : 1;
	}
	if (argc >= 3 && strcmp(argv[1], "completion") == 0) {
		std::vector<ManualSource> sources(size_t(argc - 3));
		for (int i = 3; i < argc; i++) {
			if (!Read(argv[i], &sources[size_t(i - 3)]))
				return 1;
		}
		return Write(argv[2], Completion(sources)) ? 0 : 1;
	}
	fprintf(stderr,
		"usage: bekit-manual header|man VERSION SOURCE OUTPUT\n"
		"       bekit-manual completion OUTPUT SOURCE...\n");
	return 2;
}
