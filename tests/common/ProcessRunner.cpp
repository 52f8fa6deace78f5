/*
 * Spawns a child whose standard output and error go to two files, then polls for its end or for
 * text in those files. With files instead of pipes, the child cannot block on a full pipe, and its
 * output stays readable after it exits. The pid, the reaped flag and the status carry the child's
 * state from the constructor through Wait to the destructor.
 */
#include "ProcessRunner.h"

#include <TempHome.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool WaitForFileText(const std::string& path, const std::string& text, double seconds)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (true) {
		// The whole file is read again each round, so text that arrives in several writes is still
		// found. Reading before the deadline check gives even a zero timeout one look.
		if (ReadWholeFile(path).find(text) != std::string::npos)
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
}

}  // namespace

ProcessRunner::ProcessRunner(const std::vector<std::string>& argv, const std::string& outputPrefix)
	: fPid(-1), fReaped(false), fStatus(-1), fOut(outputPrefix + ".out"),
	  fErr(outputPrefix + ".err")
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, fOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, 2, fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	std::vector<char*> args;
	for (const std::string& arg : argv)
		args.push_back(const_cast<char*>(arg.c_str()));
	args.push_back(nullptr);
	// posix_spawn reports failure by its return value and may leave the pid unspecified, so -1
	// marks that there is no child to wait for or kill.
	if (posix_spawn(&fPid, args[0], &actions, nullptr, args.data(), environ) != 0)
		fPid = -1;
	posix_spawn_file_actions_destroy(&actions);
}

ProcessRunner::~ProcessRunner()
{
	if (fPid > 0 && !fReaped) {
		// SIGKILL cannot be caught, so the blocking waitpid that collects the zombie soon returns.
		kill(fPid, SIGKILL);
		waitpid(fPid, nullptr, 0);
	}
}

int ProcessRunner::Wait(double seconds)
{
	if (fPid <= 0)
		return -1;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (!fReaped) {
		int status = 0;
		pid_t done = waitpid(fPid, &status, WNOHANG);
		if (done == fPid) {
			// Once reaped, the pid may be reused by the system; this flag keeps later Wait calls
			// and the destructor off it.
			fReaped = true;
			// Exit code 3 gives 3; death by a signal gives -2, distinct from the -1 of a timeout.
			fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
			break;
		}
		if (std::chrono::steady_clock::now() > deadline)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return fStatus;
}

bool ProcessRunner::Running()
{
	return Wait(0) == -1 && !fReaped;
}

std::string ProcessRunner::Output() const
{
	return ReadWholeFile(fOut);
}

std::string ProcessRunner::Errors() const
{
	return ReadWholeFile(fErr);
}

bool ProcessRunner::WaitForOutput(const std::string& text, double seconds) const
{
	return WaitForFileText(fOut, text, seconds);
}

bool ProcessRunner::WaitForErrors(const std::string& text, double seconds) const
{
	return WaitForFileText(fErr, text, seconds);
}

int RunToEnd(const std::vector<std::string>& argv, std::string* output, std::string* errors,
	double seconds)
{
	static int sCounter = 0;
	char prefix[64];
	// Process id plus counter keeps captures apart: run-4711-0, then run-4711-1.
	snprintf(prefix, sizeof prefix, "run-%d-%d", int(getpid()), sCounter++);
	std::string base = std::string(getenv("HOME") != nullptr ? getenv("HOME") : ".") + "/" + prefix;
	ProcessRunner runner(argv, base);
	int status = runner.Wait(seconds);
	if (output != nullptr)
		*output = runner.Output();
	if (errors != nullptr)
		*errors = runner.Errors();
	// Both files must be read before this. After a timeout the child still runs here, and the
	// runner's destructor kills it on return.
	unlink((base + ".out").c_str());
	unlink((base + ".err").c_str());
	return status;
}
