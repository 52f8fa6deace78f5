#include "FileCollector.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unordered_set>
#include <sys/stat.h>

namespace {

// A file reached twice (named twice, or through a link) is looked at once.
struct PairHash {
	size_t operator()(const std::pair<dev_t, ino_t>& key) const
	{
		return std::hash<uint64_t>()(uint64_t(key.first) * 0x9E3779B97F4A7C15ull ^ key.second);
	}
};
using Visited = std::unordered_set<std::pair<dev_t, ino_t>, PairHash>;

struct Listing {
	std::vector<std::string>& files;
	std::vector<FileCollector::Seen>* seen;
	size_t argument;

	void Add(std::string path, const struct stat& st, bool direct)
	{
		files.push_back(std::move(path));
		if (seen)
			seen->push_back(FileCollector::Seen{bekit::FileStamp::Of(st, 0), direct, argument});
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
	std::sort(names.begin(), names.end());
	// Looked at relative to the open directory (a re-run is little more than this walk),
	// before it is closed again: a deep tree never holds more than one open at a time.
	std::vector<struct stat> looks(names.size());
	std::vector<bool> present(names.size());
	for (size_t i = 0; i < names.size(); i++)
		present[i] = fstatat(dirfd(dir), names[i].c_str(), &looks[i], AT_SYMLINK_NOFOLLOW) == 0;
	closedir(dir);

	std::string prefix = directory;
	if (prefix.empty() || prefix.back() != '/')
		prefix += '/';
	for (size_t i = 0; i < names.size(); i++) {
		if (!present[i])
			continue;  // vanished meanwhile
		const std::string& name = names[i];
		std::string path = prefix + name;
		const struct stat& link = looks[i];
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
			files.Add(std::move(path), target, direct);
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
