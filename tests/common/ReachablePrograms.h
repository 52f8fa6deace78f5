// Programs of the build that a throwaway user can run. The build tree may sit where no
// other user may pass (a clone in root's 0700 home): then each program gets a hard link,
// or a copy where the file system refuses one, in a directory of its own below
// Unprivileged::HomeBase(), all in one directory so that a program still finds its
// siblings beside itself. Removed again with the object.
#pragma once

#include <string>
#include <vector>

class ReachablePrograms {
public:
	// `programs`: absolute paths of executables, each with a distinct file name.
	explicit ReachablePrograms(const std::vector<std::string>& programs);
	~ReachablePrograms();
	ReachablePrograms(const ReachablePrograms&) = delete;
	ReachablePrograms& operator=(const ReachablePrograms&) = delete;

	// The build's command-line tools and the index keeper (build/bin), for tests that run
	// any of them as another user.
	static std::vector<std::string> Tools();

	// The path by which another user runs `program` (one of those given): itself when it
	// is reachable already.
	std::string Path(const std::string& program) const;
	// Whether programs were placed elsewhere because their own directories are closed.
	bool Moved() const { return !fDirectory.empty(); }

private:
	std::string fDirectory;
};
