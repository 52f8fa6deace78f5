/*
 * Runs the program as a child process and lets a test follow it through two files in the work
 * directory. The constructor prepares environment and arguments and spawns the child; the console
 * and trace files are then read afresh at each query. The process id is the shared state: it is
 * positive only while there is a child still to be reaped, and signalling and waiting depend on
 * that.
 */
#include "VelorinProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TempHome.h"

extern char** environ;

namespace {

const char kSignature[] = "application/x-Orvanta.Velorin";

// The current environment, headless, with the platform trace going to `trace`.
std::vector<std::string> ChildEnvironment(const std::string& trace)
{
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; e++) {
		std::string entry = *e;
		// Inherited settings are dropped before the new ones are appended, so that no name appears
		// twice with the old value first.
		if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0
			|| entry.rfind("BEKIT_TRACE=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0)
			continue;
		env.push_back(entry);
	}
	env.push_back("BEKIT_TRACE=" + trace);
	env.push_back("SDL_VIDEODRIVER=dummy");
	return env;
}

// The pointers lead into the strings themselves, so the vector must outlive the spawn and stay
// unchanged after this call. The closing null pointer is the end mark that posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& s : strings)
		pointers.push_back(s.data());
	pointers.push_back(nullptr);
	return pointers;
}

}  // namespace

VelorinProcess::VelorinProcess(const std::string& workDir)
	: fPid(-1), fConsole(workDir + "/console.txt"), fTrace(workDir + "/trace.jsonl")
{
	std::vector<std::string> env = ChildEnvironment(fTrace);
	std::vector<char*> envp = Pointers(env);
	std::vector<std::string> args = {BEKIT_BIN_DIR "/velorin"};
	std::vector<char*> argv = Pointers(args);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, fConsole.c_str(),
		O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// File actions run in the order added, so the console file is opened before the directory
	// changes.
	posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
	if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
		fPid = -1;
	posix_spawn_file_actions_destroy(&actions);
}

VelorinProcess::~VelorinProcess()
{
	// With no time allowed, a child that is still running is killed and reaped at once, so none
	// outlives the object.
	if (fPid > 0)
		Wait(0);
}

bool VelorinProcess::WaitForTrace(const std::string& part, int timeoutMs) const
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (std::chrono::steady_clock::now() < deadline) {
		if (TraceText().find(part) != std::string::npos)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

int VelorinProcess::Hey(const char* code, int window) const
{
	std::vector<std::string> args = {BEKIT_BIN_DIR "/hey"};
	// A negative number leaves the option out. The arguments must be complete before their
	// pointers are taken, since a later push_back could move the strings.
	if (window >= 0) {
		args.push_back("--window");
		args.push_back(std::to_string(window));
	}
	args.push_back(kSignature);
	args.push_back(code);
	std::vector<char*> argv = Pointers(args);
	pid_t pid;
	if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
		return -1;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void VelorinProcess::Signal(int signal) const
{
	if (fPid > 0)
		kill(fPid, signal);
}

int VelorinProcess::Wait(int timeoutMs)
{
	if (fPid <= 0)
		return -1;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	int status = 0;
	for (;;) {
		// Checked before the deadline, so a child that has already ended still yields its exit
		// status with a timeout of 0.
		pid_t done = waitpid(fPid, &status, WNOHANG);
		if (done == fPid)
			break;
		if (std::chrono::steady_clock::now() >= deadline) {
			kill(fPid, SIGKILL);
			// This wait may block, as SIGKILL cannot be ignored; it reaps the child so no zombie
			// remains.
			waitpid(fPid, &status, 0);
			fPid = -1;
			return -1;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	// Once reaped, the id may be given to another process, so it is forgotten before anything can
	// signal it. A second Wait answers -1.
	fPid = -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string VelorinProcess::Console() const
{
	return ReadWholeFile(fConsole);
}

std::string VelorinProcess::TraceText() const
{
	return ReadWholeFile(fTrace);
}
