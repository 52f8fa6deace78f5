/*
 * Translates paths below /boot/home to the user's directories on the host. MapPath matches the
 * prefix and asks the directory functions for the replacement; these prefer the environment or the
 * user-dirs.dirs file and fall back to a default below HomeDirectory. Nothing is cached, so a
 * changed variable or file takes effect at the next call.
 */
#include "PathMapping.h"

#include <cstdlib>
#include <sstream>
#include <pwd.h>
#include <unistd.h>

#include "HostPaths.h"

namespace bekit {

namespace {

std::string EnvDirectory(const char* name)
{
	const char* value = getenv(name);
	// XDG variables must hold absolute paths; anything else is ignored.
	if (value && value[0] == '/')
		return value;
	return "";
}

// True when `path` is `prefix` or below it; `rest` receives what follows (with its slash).
bool HasPrefix(const std::string& path, const char* prefix, std::string* rest)
{
	std::string p(prefix);
	if (path.compare(0, p.size(), p) != 0)
		return false;
	// The match must end at a slash or at the end of the path: "/boot/homework" is not below
	// "/boot/home".
	if (path.size() != p.size() && path[p.size()] != '/')
		return false;
	*rest = path.substr(p.size());
	return true;
}

std::string CollapseSlashes(const char* path)
{
	std::string out;
	for (const char* c = path; *c; c++) {
		if (*c == '/' && !out.empty() && out.back() == '/')
			continue;
		out += *c;
	}
	// Stops at one character, so "/" stays; "/boot//home/" becomes "/boot/home".
	while (out.size() > 1 && out.back() == '/')
		out.pop_back();
	return out;
}

}  // namespace

std::string HomeDirectory()
{
	std::string home = EnvDirectory("HOME");
	if (!home.empty())
		return home;
	// Without a usable HOME, the password database entry of the real user id decides.
	if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
		return pw->pw_dir;
	return "/";
}

std::string SettingsDirectory()
{
	std::string dir = EnvDirectory("XDG_CONFIG_HOME");
	return dir.empty() ? HomeDirectory() + "/.config" : dir;
}

std::string DataDirectory()
{
	std::string dir = EnvDirectory("XDG_DATA_HOME");
	return dir.empty() ? HomeDirectory() + "/.local/share" : dir;
}

std::string DesktopDirectory()
{
	std::string home = HomeDirectory();
	// user-dirs.dirs lines read XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path.
	// Read as a whole, never waiting on a FIFO there; anything unreadable is no such file.
	std::string dirs;
	ReadRegularFile(SettingsDirectory() + "/user-dirs.dirs", &dirs);
	std::istringstream in(dirs);
	std::string line;
	// The first line with a usable value wins; one that is neither below $HOME nor absolute is
	// passed over.
	while (std::getline(in, line)) {
		size_t start = line.find_first_not_of(" \t");
		if (start == std::string::npos || line[start] == '#')
			continue;
		const std::string key = "XDG_DESKTOP_DIR=";
		if (line.compare(start, key.size(), key) != 0)
			continue;
		std::string value = line.substr(start + key.size());
		while (
			!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
			value.pop_back();
		if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
			value = value.substr(1, value.size() - 2);
		std::string unescaped;
		for (size_t i = 0; i < value.size(); i++) {
			// A backslash gives way to the character after it, but one at the very end is kept.
			if (value[i] == '\\' && i + 1 < value.size())
				i++;
			unescaped += value[i];
		}
		std::string rest;
		// With home "/home/u", "$HOME/Desk" gives "/home/u/Desk"; "$HOMEX" does not match.
		if (HasPrefix(unescaped, "$HOME", &rest))
			return home + rest;
		if (!unescaped.empty() && unescaped[0] == '/')
			return unescaped;
	}
	return home + "/Desktop";
}

std::string MapPath(const char* path)
{
	if (!path)
		return "";
	// A cheap way out for paths that cannot begin with /boot, before any string is built for
	// matching.
	if (path[0] != '/' || path[1] != 'b')
		return path;
	std::string clean = CollapseSlashes(path);
	std::string rest;
	// The longer prefixes come before "/boot/home", which matches them too and would send settings
	// to config/settings below the home directory.
	if (HasPrefix(clean, "/boot/home/config/settings", &rest))
		return SettingsDirectory() + rest;
	if (HasPrefix(clean, "/boot/home/Desktop", &rest))
		return DesktopDirectory() + rest;
	if (HasPrefix(clean, "/boot/home", &rest))
		return HomeDirectory() + rest;
	// Returned as it was given, not the cleaned copy, so a path outside /boot/home keeps its
	// slashes.
	return path;
}

}  // namespace bekit
