#include "LinkCheck.h"

#include <climits>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <HostPaths.h>

std::string
LinkCheck::Canonical(const std::string& path)
{
	char resolved[PATH_MAX];
	return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool
LinkCheck::MayWrite(uid_t uid, const struct stat& target)
{
	if (uid == 0)
		return true;
	if (target.st_uid == uid)
		return (target.st_mode & S_IWUSR) != 0;
	// A uid no account has belongs to no group but the one of its own number.
	struct passwd entry, *found = nullptr;
	char buffer[4096];
	gid_t primary = gid_t(uid);
	if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
		primary = found->pw_gid;
	bool member = target.st_gid == primary;
	if (!member && found) {
		gid_t groups[256];
		int count = 256;
		if (getgrouplist(found->pw_name, primary, groups, &count) >= 0)
			for (int i = 0; i < count && !member; i++)
				member = groups[i] == target.st_gid;
	}
	return (target.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

std::string
LinkCheck::Refusal(const std::string& path, const struct stat& link, const struct stat& target,
	const std::vector<std::string>& trees)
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
	if (!MayWrite(link.st_uid, target))
		return "a symbolic link to " + resolved + ", which its owner (uid "
			+ std::to_string(link.st_uid) + ") may not write";
	return std::string();
}
