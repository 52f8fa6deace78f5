// The real velorin program run as a child on the headless display, with its console going
// to a file and its platform trace to another.
#pragma once

#include <string>
#include <sys/types.h>

class VelorinProcess {
public:
	// Starts build/bin/velorin in the current (temporary) home.
	explicit VelorinProcess(const std::string& workDir);
	~VelorinProcess();

	// Waits until the trace holds a line containing `part`; false on timeout.
	bool WaitForTrace(const std::string& part, int timeoutMs = 20000) const;
	// Runs build/bin/hey with the program's signature and `code`; answers its exit status.
	int Hey(const char* code, int window = -1) const;
	void Signal(int signal) const;
	// Waits for the program to end; its exit status, or -1 when it did not end in time
	// (then it is killed).
	int Wait(int timeoutMs = 20000);

	std::string Console() const;
	std::string TraceText() const;

private:
	pid_t fPid;
	std::string fConsole;
	std::string fTrace;
};
