// A volume with an index, its keeper, and the real tools, for the keeper's tests: shell
// commands stand for other programs; waits are for effects, with deadlines that grow with
// the machine's load.
#pragma once

#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <TempHome.h>

// The deadline for one effect: long enough for a loaded machine.
std::chrono::steady_clock::time_point Deadline(int seconds = 30);

// Runs `command` with /bin/sh; answers its exit status.
int Shell(const std::string& command);

// `query --live` running in the background, its lines read as they come.
class LiveQueryProcess {
public:
	LiveQueryProcess(const std::string& volume, const std::string& predicate);
	~LiveQueryProcess();
	// Reads lines until the set of matches it describes equals `expected` (true) or the
	// deadline passes (false).
	bool WaitFor(const std::set<std::string>& expected);
	// Sends `signal` (SIGTERM by default) and answers the exit status.
	int Stop(int signal = SIGTERM);
	const std::set<std::string>& Matches() const { return fMatches; }
	const std::vector<std::string>& Lines() const { return fLines; }
	// Lines that contradict the set before them ("+" of a match, "-" of none).
	int Contradictions() const { return fContradictions; }

private:
	void Take(const std::string& line);
	std::string fPrefix;
	pid_t fPid = -1;
	int fOut = -1;
	std::string fPartial;
	std::set<std::string> fMatches;
	std::vector<std::string> fLines;
	int fContradictions = 0;
};

class KeeperFixture : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Relative paths below the volume.
	std::string V(const std::string& relative) const { return fVolume + "/" + relative; }
	// The matches of `predicate` by `query`, relative to the volume.
	std::set<std::string> Query(const std::string& predicate = "Audio:Genre == R*") const;
	bool WaitForQuery(const std::set<std::string>& expected,
		const std::string& predicate = "Audio:Genre == R*") const;
	// The keeper's pid (0 when none holds its lock).
	pid_t Keeper() const;
	bool WaitForKeeper(bool running) const;
	// A kit tool's exit status.
	int Tool(const std::string& command) const;
	std::set<std::string> Relative(const std::set<std::string>& paths) const;

	TempHome fHome;
	std::string fVolume;
	std::string fOutside;
	std::string fBin = BEKIT_BIN_DIR;
};
