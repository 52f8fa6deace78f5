#include "FileCollector.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace {

// A file reached twice (named twice, or through a link) is looked at once.
using Visited = std::set<std::pair<dev_t, ino_t>>;

struct Listing {
	std::vector<std::string>& files;
	std::vector<FileCollector::Seen>* seen;
	size_t argument;

	void Add(const std::string& path, const struct stat& st, bool direct)
	{
		files.push_back(path);
		if (seen)
			seen->push_back(FileCollector::Seen{st, direct, argument});
	}
};

void
Walk(const std::string& directory, bool recursive, Listing& files,
	std::vector<FileCollector::Problem>& problems, Visited& seen)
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
		// Only a link needs a second look, at what it points to.
		bool direct = !S_ISLNK(link.st_mode);
		struct stat target = link;
		if ((direct || stat(path.c_str(), &target) == 0) && S_ISREG(target.st_mode)
			&& seen.insert({target.st_dev, target.st_ino}).second)
			files.Add(path, target, direct);
	}
}

}  // namespace

std::vector<std::string>
FileCollector::Collect(const std::vector<std::string>& paths, bool recursive,
	std::vector<Problem>& problems)
{
	return Collect(paths, recursive, problems, nullptr);
}

std::vector<std::string>
FileCollector::Collect(const std::vector<std::string>& paths, bool recursive,
	std::vector<Problem>& problems, std::vector<Seen>* seenFiles)
{
	std::vector<std::string> files;
	Visited seen;
	for (size_t i = 0; i < paths.size(); i++) {
		const std::string& path = paths[i];
		Listing listing{files, seenFiles, i};
		struct stat st;
		if (stat(path.c_str(), &st) != 0) {
			problems.push_back({path, strerror(errno)});
			continue;
		}
		if (S_ISDIR(st.st_mode))
			Walk(path, recursive, listing, problems, seen);
		else if (S_ISREG(st.st_mode)) {
			struct stat link;
			bool direct = lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode);
			if (seen.insert({st.st_dev, st.st_ino}).second)
				listing.Add(path, st, direct);
		}
		else
			problems.push_back({path, "not a regular file"});
	}
	return files;
}
