// A stand-in player for the roster tests: records its arguments and its open descriptors in
// $BEKIT_RECORDER_DIR/<pid>.args (arguments after argv[0], each ended by a NUL) and <pid>.fds,
// then exits with $BEKIT_RECORDER_EXIT (default 0). Files appear whole (written, then renamed).
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

static void WriteWhole(const std::string& path, const std::string& data)
{
	std::string temporary = path + ".part";
	FILE* f = fopen(temporary.c_str(), "wb");
	if (!f)
		exit(70);
	fwrite(data.data(), 1, data.size(), f);
	fclose(f);
	rename(temporary.c_str(), path.c_str());
}

int main(int argc, char** argv)
{
	const char* dir = getenv("BEKIT_RECORDER_DIR");
	if (!dir)
		return 64;
	std::string args;
	for (int i = 1; i < argc; i++) {
		args += argv[i];
		args += '\0';
	}
	std::string fds;
	if (DIR* d = opendir("/proc/self/fd")) {
		int own = dirfd(d);
		while (dirent* e = readdir(d)) {
			if (e->d_name[0] != '.' && atoi(e->d_name) != own)
				fds += std::string(e->d_name) + "\n";
		}
		closedir(d);
	}
	std::string base = std::string(dir) + "/" + std::to_string(getpid());
	WriteWhole(base + ".fds", fds);
	WriteWhole(base + ".args", args);
	const char* code = getenv("BEKIT_RECORDER_EXIT");
	return code ? atoi(code) : 0;
}
