// A user no account has, for tests of what a refused read does. Root passes every
// permission check, so when the suite runs as root (as CI does) such a test hands its
// temporary tree to this user and does its work in a forked child that has become it.
//
// Threads: Become is for a freshly forked child; it changes that process's ids for good.
#pragma once

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace throwaway {

// Whether permissions hold without changing user.
inline bool Needed() { return geteuid() == 0; }

// A uid (and gid of the same number) that no account or group has.
inline uid_t Id()
{
	// Below 65536: a container's user namespace often maps no more.
	for (uid_t id = 61000; id > 1000; id--)
		if (!getpwuid(id) && !getgrgid(id))
			return id;
	return 65534;
}

// Whether another user can walk from / down to `path` (which is then given to them).
inline bool Reachable(std::filesystem::path path)
{
	for (path = path.parent_path();; path = path.parent_path()) {
		struct stat st;
		if (stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
			return false;
		if (path == path.root_path() || path.empty())
			return true;
	}
}

// Gives `directory` and everything below it to `id`.
inline void Give(const std::string& directory, uid_t id)
{
	std::error_code ignored;
	lchown(directory.c_str(), id, id);
	for (auto it = std::filesystem::recursive_directory_iterator(directory, ignored);
		it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
		lchown(it->path().c_str(), id, id);
}

// In a forked child: becomes `id` with no supplementary groups; false when it cannot.
inline bool Become(uid_t id)
{
	return setgroups(0, nullptr) == 0 && setgid(id) == 0 && setuid(id) == 0 && geteuid() == id;
}

}  // namespace throwaway
