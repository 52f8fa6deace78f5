/*
 * Keeps a list of directory trees in a settings file and answers whether a path falls under one of
 * them. Change loads the list, applies each directory to the copy in memory, and saves once at the
 * end, so one bad directory does not stop the others. The keeper is started only after the save
 * succeeded.
 */
#include "WatchList.h"

#include "OutputText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostPaths.h"
#include "KeeperLauncher.h"
#include "PathMapping.h"

std::string WatchList::FilePath()
{
	return bekit::SettingsDirectory() + "/bekit/tagwright-watch";
}

std::vector<std::string> WatchList::Load()
{
	// Not through a link planted in its place: the list decides which files get written.
	std::vector<std::string> trees;
	int fd = open(FilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return trees;
	std::string text;
	char buffer[4096];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof buffer)) > 0)
		text.append(buffer, size_t(got));
	close(fd);
	size_t start = 0;
	// Only lines ended by a newline count, and those not starting with a slash are skipped:
	// "/a\n\nb\n" yields just "/a".
	for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
		if (text[start] == '/')
			trees.push_back(text.substr(start, end - start));
	return trees;
}

bool WatchList::Save(const std::vector<std::string>& trees, std::string* error)
{
	std::string path = FilePath();
	std::string dir = bekit::ParentPath(path);
	// Results are ignored because the directories usually exist already; if one is really missing,
	// the open below fails and reports it.
	mkdir(bekit::ParentPath(dir).c_str(), 0700);
	mkdir(dir.c_str(), 0700);
	std::string temporary = path + ".new-" + std::to_string(getpid());
	int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0) {
		*error = path + ": " + strerror(errno);
		return false;
	}
	std::string text;
	for (const std::string& tree : trees)
		text += tree + "\n";
	// A short write counts as failure, and the data is synced before the rename, so the old list
	// is replaced only by a complete one.
	bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
	// Kept now because close and unlink may overwrite errno before the message is built.
	int saved = errno;
	// close stands first so that it runs even when the write has failed.
	ok = close(fd) == 0 && ok;
	if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
		saved = errno;
		ok = false;
	}
	if (!ok) {
		unlink(temporary.c_str());
		*error = path + ": " + strerror(saved);
	}
	return ok;
}

bool WatchList::Covers(const std::vector<std::string>& trees, const std::string& path)
{
	for (const std::string& tree : trees)
		if (bekit::PathIsWithin(path, tree))
			return true;
	return false;
}

int WatchList::Change(const std::vector<std::string>& dirs, bool add, FILE* out, FILE* err)
{
	std::vector<std::string> trees = Load();
	int status = 0;
	for (const std::string& dir : dirs) {
		char resolved[PATH_MAX];
		struct stat st;
		std::string host = bekit::HostPathFor(dir.c_str(), true);
		if (!realpath(host.c_str(), resolved)) {
			// A tree that is gone can still be unwatched by the name it was watched by.
			if (!add && std::find(trees.begin(), trees.end(), host) != trees.end()) {
				// With no resolved path to compare, the entry must equal the host path character
				// for character.
				trees.erase(std::find(trees.begin(), trees.end(), host));
				fprintf(out, "no longer watching %s\n", OutputText::Escape(host).c_str());
				continue;
			}
			fprintf(err, "tagwright: %s: %s\n", OutputText::Escape(dir).c_str(), strerror(errno));
			status = 1;
			continue;
		}
		std::string tree = resolved;
		auto found = std::find(trees.begin(), trees.end(), tree);
		if (add) {
			// realpath also resolves plain files, so the type is checked separately.
			if (stat(tree.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
				fprintf(err, "tagwright: %s: not a directory\n", OutputText::Escape(dir).c_str());
				status = 1;
			} else if (tree.find('\n') != std::string::npos) {
				// The list holds one path per line.
				fprintf(err, "tagwright: %s: a line break in its path: cannot be watched\n",
					OutputText::Escape(tree).c_str());
				status = 1;
			} else {
				// Watching a tree twice is no error: it is reported again but listed once.
				if (found == trees.end())
					trees.push_back(tree);
				fprintf(out, "watching %s\n", OutputText::Escape(tree).c_str());
			}
		} else if (found == trees.end()) {
			fprintf(err, "tagwright: %s: not watched\n", OutputText::Escape(tree).c_str());
			status = 1;
		} else {
			trees.erase(found);
			fprintf(out, "no longer watching %s\n", OutputText::Escape(tree).c_str());
		}
	}
	// Reached even after failures above: with one good and one bad directory, the good one is
	// recorded and the status is still 1.
	std::string error;
	if (!Save(trees, &error)) {
		fprintf(err, "tagwright: %s\n", OutputText::Escape(error).c_str());
		return 1;
	}
	if (add && !trees.empty())
		bekit::KeeperLauncher::Ensure(bekit::DataDirectory() + "/bekit");
	return status;
}
