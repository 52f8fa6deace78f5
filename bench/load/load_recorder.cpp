// Stands in for a player: writes its arguments (after argv[0], each ended by a NUL) to
// $LOAD_RECORD_DIR/<pid>.args, whole (written, then renamed), and exits.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
	const char* dir = getenv("LOAD_RECORD_DIR");
	if (dir == nullptr)
		return 64;
	std::string args;
	for (int i = 1; i < argc; i++) {
		args += argv[i];
		args += '\0';
	}
	std::string path = std::string(dir) + "/" + std::to_string(getpid()) + ".args";
	std::string part = path + ".part";
	FILE* f = fopen(part.c_str(), "wb");
	if (f == nullptr)
		return 70;
	fwrite(args.data(), 1, args.size(), f);
	fclose(f);
	rename(part.c_str(), path.c_str());
	return 0;
}
