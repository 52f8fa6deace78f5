#include "FileCollector.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace {

// A file reached twice (named twice, or through a link) is looked at once.
using Seen = std::set<std::pair<dev_t, ino_t>>;

void
Walk(const std::string& directory, bool recursive, std::vector<std::string>& files,
	std::vector<FileCollector::Problem>& problems, Seen& seen)
{
	DIR* dir = opendir(directory.c_str());
	if (dir == nullptr) {
		problems.push_back({directory, strerror(errno)});
		return;
	}
	std::vector<std::string> names;
	while (dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.emplace_back(entry->d_name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());

	std::string prefix = directory;
	if (prefix.empty() || prefix.back() != '/')
		prefix += '/';
	for (const std::string& name : names) {
		std::string path = prefix + name;
		struct stat link;
		if (lstat(path.c_str(), &link) != 0)
			continue;  // vanished meanwhile
		if (S_ISDIR(link.st_mode)) {
			if (recursive)
				Walk(path, recursive, files, problems, seen);
			continue;
		}
		struct stat target;
		if (stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)
			&& seen.insert({target.st_dev, target.st_ino}).second)
			files.push_back(path);
	}
}

}  // namespace

std::vector<std::string>
FileCollector::Collect(const std::vector<std::string>& paths, bool recursive,
	std::vector<Problem>& problems)
{
	std::vector<std::string> files;
	Seen seen;
	for (const std::string& path : paths) {
		struct stat st;
		if (stat(path.c_str(), &st) != 0) {
			problems.push_back({path, strerror(errno)});
			continue;
		}
		if (S_ISDIR(st.st_mode))
			Walk(path, recursive, files, problems, seen);
		else if (S_ISREG(st.st_mode)) {
			if (seen.insert({st.st_dev, st.st_ino}).second)
				files.push_back(path);
		}
		else
			problems.push_back({path, "not a regular file"});
	}
	return files;
}
