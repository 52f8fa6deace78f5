// The mapping from this API's well-known paths to host paths.
//
//   /boot/home                  -> $HOME
//   /boot/home/config/settings  -> $XDG_CONFIG_HOME (default $HOME/.config)
//   /boot/home/Desktop          -> XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs
//                                  (default $HOME/Desktop)
// and every path below them likewise; any other path is answered unchanged. The environment
// is read at each call, so a change of HOME takes effect at once.
#pragma once

#include <string>

namespace bekit {

// Maps one path; relative paths are answered unchanged.
std::string MapPath(const char* path);

// The mapped directories themselves (never empty; absolute when HOME is).
std::string HomeDirectory();
std::string SettingsDirectory();
std::string DesktopDirectory();
// $XDG_DATA_HOME, default $HOME/.local/share.
std::string DataDirectory();

}  // namespace bekit
