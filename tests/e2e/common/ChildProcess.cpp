/*
 * Starts a program with posix_spawnp, polls it with a non-blocking waitpid, and reads its captured
 * output back from files. Running() is where the child is reaped: it stores the exit status and
 * resets fPid to -1, and Wait() and Kill() both go through it. Once the child is reaped, Wait()
 * still answers the stored status and Kill() does nothing.
 */
#include "ChildProcess.h"

#include <OS.h>

#include <TempHome.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::~ChildProcess()
{
	Kill();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
	const std::vector<std::string>& env, const std::string& outputBase)
{
	// Keyed by name, so an entry of `env` replaces the inherited one instead of adding a second
	// entry with the same name.
	std::map<std::string, std::string> vars;
	for (char** e = environ; *e != nullptr; e++) {
		std::string entry(*e);
		size_t eq = entry.find('=');
		if (eq != std::string::npos)
			vars[entry.substr(0, eq)] = entry;
	}
	for (const std::string& entry : env) {
		size_t eq = entry.find('=');
		if (eq != std::string::npos)
			vars[entry.substr(0, eq)] = entry;
	}
	std::vector<std::string> envStrings;
	for (auto& [name, entry] : vars)
		envStrings.push_back(entry);
	// These pointers point into envStrings, so they are taken only once that vector has stopped
	// growing.
	std::vector<char*> envp;
	for (std::string& s : envStrings)
		envp.push_back(s.data());
	envp.push_back(nullptr);

	std::vector<std::string> argStrings;
	argStrings.push_back(program);
	argStrings.insert(argStrings.end(), args.begin(), args.end());
	std::vector<char*> argv;
	for (std::string& s : argStrings)
		argv.push_back(s.data());
	argv.push_back(nullptr);

	fOut = outputBase + ".out";
	fErr = outputBase + ".err";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, fOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, 2, fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = -1;
	int result = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (result != 0)
		return false;
	fPid = pid;
	return true;
}

bool ChildProcess::Running()
{
	if (fPid <= 0)
		return false;
	int status = 0;
	pid_t r = waitpid(fPid, &status, WNOHANG);
	if (r == fPid) {
		// An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
		fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		fPid = -1;
		return false;
	}
	return true;
}

int ChildProcess::Wait(bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	while (Running()) {
		if (system_time() > deadline)
			return -1;
		snooze(5000);
	}
	return fStatus;
}

void ChildProcess::Kill()
{
	// kill() with pid -1 would signal every process this user may signal, so an unstarted or
	// reaped child must stop here.
	if (fPid <= 0)
		return;
	kill(fPid, SIGTERM);
	if (Wait(2000000) < 0 && fPid > 0) {
		kill(fPid, SIGKILL);
		Wait(2000000);
	}
}

std::string ChildProcess::Stdout() const
{
	return ReadWholeFile(fOut);
}

std::string ChildProcess::Stderr() const
{
	return ReadWholeFile(fErr);
}
