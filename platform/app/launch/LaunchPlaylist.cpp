#include "LaunchPlaylist.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>

namespace bekit {

status_t LaunchPlaylist::Write(const std::vector<std::string>& paths, std::string* playlistPath,
	size_t* skipped)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	const char* tmp = getenv("TMPDIR");
	std::string dir = runtime && *runtime ? runtime : (tmp && *tmp ? tmp : "/tmp");
	std::string path = dir + "/bekit-launch-XXXXXX.m3u8";
	// mkstemps creates the file exclusively with mode 0600.
	int fd = mkstemps(path.data(), 5);
	if (fd < 0)
		return bekit_status_from_errno(errno);
	fchmod(fd, 0600);

	std::string buffer = "#EXTM3U\n";
	size_t left = 0;
	bool failed = false;
	auto flush = [&]() {
		size_t done = 0;
		while (done < buffer.size()) {
			ssize_t n = write(fd, buffer.data() + done, buffer.size() - done);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				failed = true;
				return;
			}
			done += static_cast<size_t>(n);
		}
		buffer.clear();
	};
	for (const std::string& one : paths) {
		if (one.find('\n') != std::string::npos || one.find('\r') != std::string::npos) {
			fprintf(stderr, "bekit: left out of the launch playlist (line feed in the name): %s\n",
				one.c_str());
			left++;
			continue;
		}
		buffer += one;
		buffer += '\n';
		if (buffer.size() >= 1 << 16)
			flush();
	}
	flush();
	int saved = errno;
	if (close(fd) != 0 && !failed) {
		failed = true;
		saved = errno;
	}
	if (failed) {
		unlink(path.c_str());
		return bekit_status_from_errno(saved ? saved : EIO);
	}
	if (skipped)
		*skipped = left;
	*playlistPath = path;
	return B_OK;
}

}  // namespace bekit
