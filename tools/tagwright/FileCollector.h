// Turns the command line's paths into the list of files to look at, in a stable order.
#pragma once

#include <string>
#include <vector>

#include "FileStamp.h"

class FileCollector {
public:
	struct Problem {
		std::string path;
		std::string reason;
	};

	// A file is taken as it is; a directory gives its regular files, and with recursive
	// also those of its subdirectories. Links to directories met inside a directory are not
	// followed (no loops, no tagging outside the tree), nor links to files outside the
	// directory or to files the link's owner could not write (LinkCheck.h): those are
	// problems. Entries come sorted by name, and a file reached twice (hard or symbolic
	// links, a path named twice) is listed once.
	// Paths that do not exist or cannot be listed end up in problems, and so do files
	// whose paths are longer than the system takes: the walk goes through open
	// directories, so it reaches them, but the kit's calls that follow take paths.
	static std::vector<std::string> Collect(const std::vector<std::string>& paths, bool recursive,
		std::vector<Problem>& problems);

	// What the walk saw of each file it lists, in the same order.
	struct Seen {
		bekit::FileStamp look;  // the file itself (a link's target), taken 0
		bool direct = false;    // not reached through a symbolic link
		size_t argument = 0;    // the index in paths it came from
		dev_t device = 0;       // with look.inode, the file any write must reach
	};
	// within: canonical trees every file must lie in, its path resolved (the keeper's
	// watched trees); none: a directory's files must lie in it, and a file named itself
	// is taken wherever it is, a link to it only when its owner could write it.
	static std::vector<std::string> Collect(const std::vector<std::string>& paths, bool recursive,
		std::vector<Problem>& problems, std::vector<Seen>* seen,
		const std::vector<std::string>& within = {});
};
