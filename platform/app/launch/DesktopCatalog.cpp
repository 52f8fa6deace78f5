/*
 * Turns the data directories named by the environment into one merged list of desktop entries and
 * filters it by signature or by type. SearchDirectories fixes the precedence, Collect walks one
 * tree, and AllEntries loads the first file found for each desktop id; both Find methods start
 * from that list. Nothing is cached, so each lookup rereads the files and hands the caller entries
 * it owns.
 */
#include "DesktopCatalog.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bekit {

namespace {
std::string EnvOr(const char* name, const std::string& fallback)
{
	// A variable set to the empty string counts as unset.
	const char* value = getenv(name);
	return value && *value ? value : fallback;
}

// Desktop ids of a directory tree: "sub/app.desktop" has the id "sub-app.desktop".
void Collect(const std::string& dir, const std::string& prefix, int depth,
	std::vector<std::pair<std::string, std::string>>& out)
{
	DIR* d = opendir(dir.c_str());
	if (!d)
		return;
	std::vector<std::string> names;
	while (dirent* e = readdir(d)) {
		if (e->d_name[0] != '.')
			names.push_back(e->d_name);
	}
	// Closing before the recursion keeps one directory open at a time. Sorting replaces the
	// arbitrary order of readdir, so the same files give the same order at each lookup.
	closedir(d);
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		std::string path = dir + "/" + name;
		struct stat st;
		if (stat(path.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			// The top directory has depth 0, so files up to four levels below it are found. The
			// limit also ends the walk when a symbolic link, which stat follows, leads back to a
			// parent.
			if (depth < 4)
				Collect(path, prefix + name + "-", depth + 1, out);
		} else if (S_ISREG(st.st_mode) && name.size() > 8
			&& name.compare(name.size() - 8, 8, ".desktop") == 0) {
			out.emplace_back(path, prefix + name);
		}
	}
}
}  // namespace

std::string DesktopCatalog::ExecutableDirectory()
{
	char buffer[4096];
	ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
	if (length <= 0)
		return "";
	std::string path(buffer, static_cast<size_t>(length));
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> DesktopCatalog::SearchDirectories()
{
	std::vector<std::string> dirs;
	std::string home = EnvOr("HOME", "");
	dirs.push_back(EnvOr("XDG_DATA_HOME", home + "/.local/share") + "/applications");
	std::string system = EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
	size_t start = 0;
	while (start <= system.size()) {
		size_t end = system.find(':', start);
		if (end == std::string::npos)
			end = system.size();
		// Empty parts are skipped: "/a::/b" gives /a/applications and /b/applications.
		if (end > start)
			dirs.push_back(system.substr(start, end - start) + "/applications");
		start = end + 1;
	}
	std::string exeDir = ExecutableDirectory();
	// This must stay the last element, because AllEntries recognises the directory by its
	// position.
	if (!exeDir.empty())
		dirs.push_back(exeDir + "/../share/applications");
	return dirs;
}

std::vector<std::unique_ptr<DesktopEntry>> DesktopCatalog::AllEntries()
{
	std::vector<std::unique_ptr<DesktopEntry>> entries;
	std::set<std::string> seen;
	std::vector<std::string> dirs = SearchDirectories();
	for (size_t d = 0; d < dirs.size(); d++) {
		std::vector<std::pair<std::string, std::string>> files;
		Collect(dirs[d], "", 0, files);
		for (auto& [path, id] : files) {
			// The id is taken before the file is loaded, so an earlier entry that Load rejects,
			// say one with Hidden=true in the user's directory, still masks a system entry with
			// the same id.
			if (!seen.insert(id).second)
				continue;
			// The last directory is the one beside the running executable.
			bool beside = d + 1 == dirs.size() && !ExecutableDirectory().empty();
			if (auto entry = DesktopEntry::Load(path, id, beside))
				entries.push_back(std::move(entry));
		}
	}
	return entries;
}

std::vector<std::unique_ptr<DesktopEntry>> DesktopCatalog::FindBySignature(const char* signature)
{
	std::vector<std::unique_ptr<DesktopEntry>> kit, host;
	if (!signature || !*signature)
		return kit;
	for (auto& entry : AllEntries()) {
		if (strcasecmp(entry->Signature().c_str(), signature) != 0)
			continue;
		(entry->IsKitApp() ? kit : host).push_back(std::move(entry));
	}
	for (auto& entry : host)
		kit.push_back(std::move(entry));
	return kit;
}

std::vector<std::unique_ptr<DesktopEntry>> DesktopCatalog::FindByType(const char* type)
{
	std::vector<std::unique_ptr<DesktopEntry>> entries;
	for (auto& entry : AllEntries()) {
		if (entry->DeclaresType(type))
			entries.push_back(std::move(entry));
	}
	return entries;
}

}  // namespace bekit
