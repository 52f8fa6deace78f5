// The application desktop entries the roster can launch, read afresh at each lookup (the
// directories come from the environment of the moment; a launch is rare, the scan is cheap).
//
// Directories, first wins for a given desktop id: $XDG_DATA_HOME/applications (default
// ~/.local/share/applications), each $XDG_DATA_DIRS entry's applications (default
// /usr/local/share:/usr/share), and <directory of the running executable>/../share/applications,
// where the build puts the entries of its kit applications so they run uninstalled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DesktopEntry.h"

namespace bekit {

class DesktopCatalog {
public:
	static std::vector<std::string> SearchDirectories();
	// The directory holding the running executable ("" when unknown).
	static std::string ExecutableDirectory();

	// The entries bound to `signature` (ASCII case-insensitive): kit applications first, then
	// host programs; within each kind in directory order (ids sorted per directory).
	static std::vector<std::unique_ptr<DesktopEntry>> FindBySignature(const char* signature);
	// Entries declaring `type`, in directory order.
	static std::vector<std::unique_ptr<DesktopEntry>> FindByType(const char* type);

private:
	static std::vector<std::unique_ptr<DesktopEntry>> AllEntries();
};

}  // namespace bekit
