// A user no account has, for tests of what a refused read does. Root passes every
// permission check, so when the suite runs as root (as CI does) such a test hands its
// temporary tree to this user and does its work in a forked child that has become it.
//
// Threads: Become is for a freshly forked child; it changes that process's ids for good.
#pragma once

#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Runs fn in a forked child, as `id` when permissions need it, and answers the text it
// returned; false when the child could not become the user or did not end normally.
inline bool Call(uid_t id, const std::function<std::string()>& fn, std::string* text)
{
	int channel[2];
	if (pipe(channel) != 0)
		return false;
	fflush(nullptr);
	pid_t child = fork();
	if (child < 0)
		return false;
	if (child == 0) {
		close(channel[0]);
		if (Needed() && !Become(id))
			_exit(125);
		std::string result = fn();
		_exit(write(channel[1], result.data(), result.size()) == ssize_t(result.size()) ? 0 : 1);
	}
	close(channel[1]);
	text->clear();
	char buffer[4096];
	for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;) {
		if (got > 0)
			text->append(buffer, size_t(got));
		else if (errno != EINTR)
			break;
	}
	close(channel[0]);
	int status = 0;
	while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace throwaway
