/*
 * Writes a list of paths to a fresh playlist in the runtime or temporary directory. Write first
 * lets RemoveStale clear old playlists there, then creates a uniquely named file and sends the
 * lines through a buffer that its flush step empties. After a write or close error the partial
 * file is deleted and playlistPath stays untouched, so a caller only gets the name of a finished
 * list.
 */
#include "LaunchPlaylist.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>

namespace bekit {

namespace {
const char* const kPrefix = "bekit-launch-";
const char* const kSuffix = ".m3u8";
// A player has long read a playlist this old.
const time_t kStaleAfter = 24 * 60 * 60;

// Removes our own playlists of earlier launches that have gone stale.
void RemoveStale(const std::string& dir)
{
	DIR* d = opendir(dir.c_str());
	if (!d)
		return;
	time_t now = time(nullptr);
	size_t prefix = strlen(kPrefix), suffix = strlen(kSuffix);
	while (dirent* e = readdir(d)) {
		size_t length = strlen(e->d_name);
		// A matching name has 13 + 6 + 5 = 24 characters: the prefix, the part mkstemps fills in,
		// and the suffix.
		if (length != prefix + 6 + suffix || strncmp(e->d_name, kPrefix, prefix) != 0
			|| strcmp(e->d_name + length - suffix, kSuffix) != 0)
			continue;
		struct stat st;
		if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
			&& st.st_uid == geteuid() && now - st.st_mtime > kStaleAfter)
			unlinkat(dirfd(d), e->d_name, 0);
	}
	closedir(d);
}
}  // namespace

status_t LaunchPlaylist::Write(const std::vector<std::string>& paths, std::string* playlistPath,
	size_t* skipped)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	const char* tmp = getenv("TMPDIR");
	std::string dir = runtime && *runtime ? runtime : (tmp && *tmp ? tmp : "/tmp");
	RemoveStale(dir);
	std::string path = dir + "/" + kPrefix + "XXXXXX" + kSuffix;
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
		// write may accept only part of the buffer, so the loop resumes at the first unwritten
		// byte.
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
		// Lines are gathered until the buffer reaches 65536 bytes, which saves a system call per
		// path.
		if (buffer.size() >= 1 << 16)
			flush();
	}
	flush();
	int saved = errno;
	// close can report a delayed write error, so its failure discards the file as well.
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
