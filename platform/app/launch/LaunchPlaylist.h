// The one temporary playlist that carries a file list too long for a command line:
// "#EXTM3U", then one absolute path per line, UTF-8 as the paths are, mode 0600, in
// $XDG_RUNTIME_DIR (else the temporary directory), named bekit-launch-XXXXXX.m3u8.
// It is left for the player to read; playlists of earlier launches older than a day are
// removed when the next one is written.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

class LaunchPlaylist {
public:
	// B_OK and the playlist's path. A path holding a line feed cannot stand on one line:
	// it is left out (with a warning on stderr) and counted in `skipped`.
	static status_t Write(const std::vector<std::string>& paths, std::string* playlistPath,
		size_t* skipped = nullptr);
};

}  // namespace bekit
