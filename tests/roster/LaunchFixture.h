// A temporary home with a trace file and a directory where the recorder program leaves what
// it was started with; helpers to write desktop entries and typed files, and to wait for the
// records and trace lines of started children.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <vector>

#include <EntryRef.h>

#include "TempHome.h"

class LaunchFixture : public ::testing::Test {
protected:
	struct Record {
		pid_t pid;
		std::vector<std::string> args;
		std::vector<int> fds;
	};

	void SetUp() override;
	void TearDown() override;

	// Writes an application entry into $XDG_DATA_HOME/applications; answers its path.
	std::string WriteEntry(const std::string& name, const std::string& exec,
		const std::string& extraKeys) const;
	// Creates a file below the home; with a type, BEOS:TYPE holds the type and its NUL.
	std::string MakeFile(const std::string& relative, const std::string& type = "") const;
	static entry_ref RefFor(const std::string& path);

	// Waits until `count` children have recorded themselves (or the timeout); sorted by pid.
	std::vector<Record> WaitForRecords(size_t count, int timeoutMs = 10000) const;
	std::vector<std::string> TraceLines() const;
	// The first trace line containing every one of `parts`, waiting for it to appear.
	std::string WaitForTrace(const std::vector<std::string>& parts, int timeoutMs = 10000) const;

	TempHome fHome;
	std::string fRecords;
	std::string fTrace;
};
