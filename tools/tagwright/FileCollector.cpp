#include "FileCollector.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include <Errors.h>

#include "DirectoryCursor.h"
#include "HostPaths.h"
#include "LinkCheck.h"
#include "NodeSet.h"

namespace {

struct Listing {
	std::vector<std::string>& files;
	std::vector<FileCollector::Seen>* seen;
	size_t argument;
	std::vector<std::string> trees;  // canonical; what a link met may point into

	void Add(std::string path, const struct stat& st, bool direct)
	{
		files.push_back(std::move(path));
		if (seen)
			seen->push_back(
				FileCollector::Seen{bekit::FileStamp::Of(st, 0), direct, argument, st.st_dev});
	}
};

// Files whose paths the kit cannot take: the walk reaches them, they are counted and named.
std::string TooDeep()
{
	return "path longer than the system's limit of " + std::to_string(PATH_MAX) + " bytes";
}

// Walks relative to the open directory, so that no depth stops it, and looks at each entry
// there (a re-run is little more than this walk). Answers false when the walk lost its
// place (a directory moved meanwhile, said in problems) and must stop.
bool Walk(bekit::DirectoryCursor& cursor, const std::string& directory, bool recursive,
	Listing& files, std::vector<FileCollector::Problem>& problems, NodeSet& seen)
{
	std::vector<bekit::DirectoryCursor::Entry> entries;
	status_t status = cursor.List(&entries);
	if (status != B_OK) {
		problems.push_back({directory, strerror(status)});
		return true;
	}

	std::string prefix = directory;
	if (prefix.empty() || prefix.back() != '/')
		prefix += '/';
	for (const bekit::DirectoryCursor::Entry& entry : entries) {
		// The listing says which entries are directories: they are entered without a look of
		// their own (the opening refuses anything else), or, not recursive, passed over.
		bool listedDirectory = entry.type == DT_DIR;
		if (listedDirectory && !recursive)
			continue;
		std::string path = prefix + entry.name;
		struct stat link;
		// A failure (gone, replaced, refused) is looked at as any other entry's.
		if (listedDirectory)
			listedDirectory = cursor.Enter(entry.name) == B_OK;
		if (!listedDirectory && cursor.Stat(entry.name, &link, false) != B_OK)
			continue;  // vanished meanwhile
		if (listedDirectory || S_ISDIR(link.st_mode)) {
			if (!recursive)
				continue;
			status = listedDirectory ? B_OK : cursor.Enter(entry.name);
			if (status != B_OK) {
				// The file system's own repair folder, root's on every ext disk, holds no
				// music of the user's.
				if (status == B_PERMISSION_DENIED && entry.name == "lost+found")
					continue;
				problems.push_back({path, strerror(status)});
				continue;
			}
			if (!Walk(cursor, path, recursive, files, problems, seen))
				return false;
			if (cursor.Leave() != B_OK) {
				problems.push_back({directory, "moved during the walk, which stops there"});
				return false;
			}
			continue;
		}
		// Only a link needs a second look, at what it points to.
		bool direct = !S_ISLNK(link.st_mode);
		struct stat target = link;
		if ((!direct && cursor.Stat(entry.name, &target, true) != B_OK) || !S_ISREG(target.st_mode))
			continue;
		if (!direct) {
			std::string refusal = LinkCheck::Refusal(path, link, target, files.trees);
			if (!refusal.empty()) {
				problems.push_back({path, refusal + ": not followed"});
				continue;
			}
		}
		if (seen.Insert(target.st_dev, target.st_ino)) {
			if (bekit::DirectoryCursor::PathFits(path))
				files.Add(std::move(path), target, direct);
			else
				problems.push_back({path, TooDeep()});
		}
	}
	return true;
}

}  // namespace

std::vector<std::string> FileCollector::Collect(const std::vector<std::string>& paths,
	bool recursive, std::vector<Problem>& problems)
{
	return Collect(paths, recursive, problems, nullptr);
}

namespace {

bool Within(const std::string& path, const std::vector<std::string>& trees)
{
	std::string resolved = LinkCheck::Canonical(path);
	for (const std::string& tree : trees)
		if (!resolved.empty() && bekit::PathIsWithin(resolved, tree))
			return true;
	return false;
}

}  // namespace

std::vector<std::string> FileCollector::Collect(const std::vector<std::string>& paths,
	bool recursive, std::vector<Problem>& problems, std::vector<Seen>* seenFiles,
	const std::vector<std::string>& within)
{
	std::vector<std::string> files;
	NodeSet seen;
	for (size_t i = 0; i < paths.size(); i++) {
		const std::string& path = paths[i];
		Listing listing{files, seenFiles, i, within};
		struct stat st;
		if (stat(path.c_str(), &st) != 0) {
			problems.push_back({path, strerror(errno)});
			continue;
		}
		if (!within.empty() && !Within(path, within)) {
			problems.push_back({path, "outside the trees given: not followed"});
			continue;
		}
		if (S_ISDIR(st.st_mode)) {
			if (listing.trees.empty())
				listing.trees.push_back(LinkCheck::Canonical(path));
			bekit::DirectoryCursor cursor;
			status_t status = cursor.Open(path);
			if (status == B_OK)
				Walk(cursor, path, recursive, listing, problems, seen);
			else
				problems.push_back({path, strerror(status)});
		} else if (S_ISREG(st.st_mode)) {
			struct stat link;
			bool known = lstat(path.c_str(), &link) == 0;
			bool direct = known && !S_ISLNK(link.st_mode);
			if (known && !direct) {
				std::string refusal = LinkCheck::Refusal(path, link, st, within);
				if (!refusal.empty()) {
					problems.push_back({path, refusal + ": not followed"});
					continue;
				}
			}
			if (seen.Insert(st.st_dev, st.st_ino))
				listing.Add(path, st, direct);
		} else
			problems.push_back({path, "not a regular file"});
	}
	return files;
}
