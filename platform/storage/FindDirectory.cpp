/*
 * Maps a directory constant to a host path with the PathMapping helpers, creates the directory if
 * asked, and stores it in the caller's BPath. An unknown constant or a failed creation leaves that
 * BPath unset.
 */
#include "FindDirectory.h"

#include <Directory.h>
#include <Errors.h>
#include <Path.h>

#include "PathMapping.h"

// The volume is ignored: the answer is the same for each one.
status_t find_directory(directory_which which, BPath* path, bool create, BVolume* /*volume*/)
{
	if (!path)
		return B_BAD_VALUE;
	std::string dir;
	switch (which) {
		case B_DESKTOP_DIRECTORY: dir = bekit::DesktopDirectory(); break;
		case B_TRASH_DIRECTORY: dir = bekit::DataDirectory() + "/Trash/files"; break;
		case B_COMMON_SETTINGS_DIRECTORY:
		case B_USER_SETTINGS_DIRECTORY: dir = bekit::SettingsDirectory(); break;
		case B_USER_DIRECTORY: dir = bekit::HomeDirectory(); break;
		case B_USER_CONFIG_DIRECTORY: dir = bekit::MapPath("/boot/home/config"); break;
		default: path->Unset(); return B_BAD_VALUE;
	}
	if (create) {
		status_t status = create_directory(dir.c_str(), 0755);
		if (status != B_OK) {
			path->Unset();
			return status;
		}
	}
	return path->SetTo(dir.c_str());
}
