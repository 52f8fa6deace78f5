// find_directory: where the well-known directories are (host paths, see PathMapping.h).
#pragma once

#include <SupportDefs.h>

class BPath;
class BVolume;

enum directory_which {
	B_DESKTOP_DIRECTORY = 0,
	B_TRASH_DIRECTORY = 1,
	B_COMMON_SETTINGS_DIRECTORY = 2010,
	B_USER_DIRECTORY = 3000,
	B_USER_CONFIG_DIRECTORY = 3001,
	B_USER_SETTINGS_DIRECTORY = 3010,
};

// Sets `path` to the directory; with `create`, makes it (and its parents) when missing.
// An unknown code answers B_BAD_VALUE.
status_t find_directory(directory_which which, BPath* path, bool create = false,
	BVolume* volume = nullptr);
