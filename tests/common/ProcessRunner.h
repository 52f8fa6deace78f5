// Runs a program for a test: its standard output and error go to files, which the test can
// wait on for a line to appear.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class ProcessRunner {
public:
	// Starts `argv` (argv[0] a path) with the current environment. `outputPrefix` names the
	// two capture files: PREFIX.out and PREFIX.err.
	ProcessRunner(const std::vector<std::string>& argv, const std::string& outputPrefix);
	~ProcessRunner();
	ProcessRunner(const ProcessRunner&) = delete;
	ProcessRunner& operator=(const ProcessRunner&) = delete;

	pid_t Pid() const { return fPid; }
	// The exit status, or -1 when it has not ended within `seconds` (or died by a signal: -2).
	int Wait(double seconds);
	bool Running();
	std::string Output() const;
	std::string Errors() const;
	// Waits until standard output holds `text`; false after `seconds`.
	bool WaitForOutput(const std::string& text, double seconds) const;
	bool WaitForErrors(const std::string& text, double seconds) const;

private:
	pid_t fPid;
	bool fReaped;
	int fStatus;
	std::string fOut;
	std::string fErr;
};

// Runs a program to its end; its exit status (-1 on timeout, which kills it), with its
// standard output and error.
int RunToEnd(const std::vector<std::string>& argv, std::string* output, std::string* errors,
	double seconds = 30);
