// A program started for an end-to-end test: no shell, its own environment additions, its
// standard output and error captured in files.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <utility>
#include <vector>

class ChildProcess {
public:
	ChildProcess() = default;
	~ChildProcess();
	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	// `env` entries ("NAME=value") are added to (or replace) this process's environment.
	// Output goes to `outputBase`.out and .err. False when the program cannot be started.
	bool Start(const std::string& program, const std::vector<std::string>& args,
		const std::vector<std::string>& env, const std::string& outputBase);
	pid_t Pid() const { return fPid; }
	bool Running();
	// Exit status (128 + signal when killed), or -1 on timeout (microseconds).
	int Wait(bigtime_t timeout);
	void Kill();
	std::string Stdout() const;
	std::string Stderr() const;

private:
	pid_t fPid = -1;
	int fStatus = -1;
	std::string fOut;
	std::string fErr;
};
