// Whether a walk may write through a symbolic link it met. A user who may write one folder
// of a shared tree can plant a link there to any file; whoever tags the tree (root, or
// another user) would then write that file's attributes. So a link is followed only when
// its target lies inside the trees the walk was given and the link's owner could have
// written the target itself.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

class LinkCheck {
public:
	// Empty when the link at path (link: its lstat, target: its stat) may be written
	// through; else why not, as a phrase for a message naming the link. trees: canonical
	// directories the target must lie in; none asks only for the owner's right.
	static std::string Refusal(const std::string& path, const struct stat& link,
		const struct stat& target, const std::vector<std::string>& trees);

	// Whether uid could write the file at resolved (its canonical path; target: its stat):
	// reach it through directories it may search and write it, by the mode bits, its
	// primary and supplementary groups counted (ACLs are not); root may always.
	static bool MayWrite(uid_t uid, const std::string& resolved, const struct stat& target);

	// The canonical path of path ("" when it cannot be resolved).
	static std::string Canonical(const std::string& path);
};
