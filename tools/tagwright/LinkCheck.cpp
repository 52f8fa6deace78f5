#include "LinkCheck.h"

#include <climits>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "HostPaths.h"

std::string LinkCheck::Canonical(const std::string& path)
{
	char resolved[PATH_MAX];
	return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

namespace {

// Whether uid gets `right` (S_IWOTH, S_IXOTH: the "other" bit of it) on a node with this
// stat, by its mode bits, its primary and supplementary groups counted; root always.
bool Grants(uid_t uid, const struct stat& st, mode_t right)
{
	if (uid == 0)
		return true;
	if (st.st_uid == uid)
		return (st.st_mode & (right << 6)) != 0;
	// A uid no account has belongs to no group but the one of its own number.
	struct passwd entry, *found = nullptr;
	char buffer[4096];
	gid_t primary = gid_t(uid);
	if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
		primary = found->pw_gid;
	bool member = st.st_gid == primary;
	if (!member && found) {
		gid_t groups[256];
		int count = 256;
		if (getgrouplist(found->pw_name, primary, groups, &count) >= 0)
			for (int i = 0; i < count && !member; i++)
				member = groups[i] == st.st_gid;
	}
	return (st.st_mode & (member ? right << 3 : right)) != 0;
}

}  // namespace

bool LinkCheck::MayWrite(uid_t uid, const std::string& resolved, const struct stat& target)
{
	if (!Grants(uid, target, S_IWOTH))
		return false;
	// And it must reach the file: every directory above it searchable.
	for (std::string dir = bekit::ParentPath(resolved);; dir = bekit::ParentPath(dir)) {
		struct stat st;
		if (stat(dir.c_str(), &st) != 0 || !Grants(uid, st, S_IXOTH))
			return false;
		if (dir == "/")
			return true;
	}
}

std::string LinkCheck::Refusal(const std::string& path, const struct stat& link,
	const struct stat& target, const std::vector<std::string>& trees)
{
	std::string resolved = Canonical(path);
	if (resolved.empty())
		return "a symbolic link that cannot be resolved";
	if (!trees.empty()) {
		bool inside = false;
		for (const std::string& tree : trees)
			inside = inside || bekit::PathIsWithin(resolved, tree);
		if (!inside)
			return "a symbolic link to " + resolved + ", outside "
				+ (trees.size() == 1 ? trees.front() : std::string("the trees given"));
	}
	if (!MayWrite(link.st_uid, resolved, target))
		return "a symbolic link to " + resolved + ", which its owner (uid "
			+ std::to_string(link.st_uid) + ") may not write";
	return std::string();
}
