// Work done as a throwaway unprivileged user. Root passes every permission check, so a test
// of what a refused read or write does would prove nothing when the suite runs as root (as
// CI does): it hands a directory to a user no account uses and runs a function or a command
// as that user in a forked child, on that directory.
//
// Lifetime and threads: a Call child is a fork of the calling process with only the calling
// thread in it; the function must not wait for another thread of the parent. The parent
// blocks until the child ends. Nothing here changes the parent's own ids.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class Unprivileged {
public:
	using Environment = std::vector<std::string>;  // "NAME=VALUE" entries

	// Exit status of a child that could not become the user or reach its directory.
	static constexpr int kCannotStart = 125;

	// Whether permission checks need another user: the process runs as root.
	static bool Needed();
	// A uid (used as the gid too) that no account or group on this machine has.
	static uid_t ThrowawayId();
	// The process's environment as it is now.
	static Environment Current();
	// A directory for temporary homes that other users can reach: the build tree's when
	// every directory above it is open to them, else one below TMPDIR or /tmp that holds
	// user extended attributes; the build tree's when there is none.
	static std::string HomeBase();
	// Whether a user other than the owner may pass through every directory from / to path.
	static bool Reaches(const std::string& path);

	// The user id (and gid) and the directory it owns and works in. The directory and
	// everything below it is given to the user (the parent must be root for that).
	explicit Unprivileged(const std::string& directory, uid_t id = ThrowawayId());

	uid_t Id() const { return fId; }

	// Runs fn in a forked child as the user, in the directory, with env as its whole
	// environment. Answers fn's result as the exit status, 128+N when signal N ended it,
	// kCannotStart when the child could not become the user or enter the directory.
	int Call(const std::function<int()>& fn, const Environment& env = Current()) const;

	struct Output {
		int status = -1;   // as for Call; -1 when the child could not be started
		std::string text;  // standard output and standard error, interleaved
	};
	// Runs argv (argv[0] looked up in PATH) as the user, in the directory, with env.
	Output Run(const std::vector<std::string>& argv, const Environment& env = Current()) const;

private:
	// In the child: becomes the user and enters the directory, or ends with kCannotStart.
	void Become(const Environment& env) const;

	std::string fDirectory;
	uid_t fId;
};
