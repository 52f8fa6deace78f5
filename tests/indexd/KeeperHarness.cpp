/*
 * Drives the kit's tools as child processes and waits for their effects by polling against a
 * deadline. A live query is spawned with its standard output on a pipe; WaitFor reads that pipe
 * and Take replays each line on a set of matches, so the set is only as current as the last
 * WaitFor. The fixture lists its volume before the first tool runs, lets mkindex start the keeper,
 * and finds the keeper by who holds its lock file rather than by a remembered pid.
 */
#include "KeeperHarness.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "KeeperLauncher.h"
#include "PathMapping.h"

extern char** environ;

std::chrono::steady_clock::time_point Deadline(int seconds)
{
	return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

int Shell(const std::string& command)
{
	int status = system(command.c_str());
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LiveQueryProcess::LiveQueryProcess(const std::string& volume, const std::string& predicate)
	: fPrefix(volume + "/")
{
	std::string program = std::string(BEKIT_BIN_DIR) + "/query";
	std::vector<std::string> args = {program, "--live", "-d", volume, predicate};
	std::vector<char*> argv;
	// These pointers lead into the strings of `args`, which must stay unchanged until posix_spawn
	// has returned.
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	int out[2];
	if (pipe2(out, O_CLOEXEC) != 0)
		return;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	if (posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
		fPid = -1;
	posix_spawn_file_actions_destroy(&actions);
	// While this write end stayed open here, read() would not report end of file after the child
	// ends.
	close(out[1]);
	fOut = out[0];
}

LiveQueryProcess::~LiveQueryProcess()
{
	Stop();
	if (fOut >= 0)
		close(fOut);
}

void LiveQueryProcess::Take(const std::string& line)
{
	fLines.push_back(line);
	if (line.size() < 2)
		return;
	std::string path = line.substr(2);
	if (path.compare(0, fPrefix.size(), fPrefix) == 0)
		path = path.substr(fPrefix.size());
	// Any sign but '-' adds, so the "= " lines of the first matches count like "+ ". With the
	// prefix "/t/volume/", "+ /t/volume/a/one" inserts "a/one"; a second such line is a
	// contradiction.
	if (line[0] == '-') {
		if (!fMatches.erase(path))
			fContradictions++;
	} else if (!fMatches.insert(path).second)
		fContradictions++;
}

bool LiveQueryProcess::WaitFor(const std::set<std::string>& expected)
{
	auto deadline = Deadline();
	while (fMatches != expected) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now())
						.count();
		if (left <= 0 || fOut < 0)
			return false;
		struct pollfd fd = {fOut, POLLIN, 0};
		if (poll(&fd, 1, int(left)) <= 0)
			continue;
		char buffer[4096];
		ssize_t got = read(fOut, buffer, sizeof buffer);
		if (got <= 0)
			return fMatches == expected;
		fPartial.append(buffer, size_t(got));
		size_t end;
		// A read may end inside a line: the rest waits in fPartial, even until the next call.
		while ((end = fPartial.find('\n')) != std::string::npos) {
			Take(fPartial.substr(0, end));
			fPartial.erase(0, end + 1);
		}
	}
	return true;
}

int LiveQueryProcess::Stop(int signal)
{
	// Without this guard kill() would take -1 as every process it may signal. Clearing fPid below
	// also makes the destructor's Stop harmless after an explicit one.
	if (fPid <= 0)
		return -1;
	kill(fPid, signal);
	int status = 0;
	waitpid(fPid, &status, 0);
	fPid = -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KeeperFixture::SetUp()
{
	// An inherited "off" would keep the keeper from starting.
	unsetenv("BEKIT_INDEXD");
	fVolume = fHome.MakeDir("volume");
	fOutside = fHome.MakeDir("outside");
	fHome.WriteFile("home/.config/bekit/volumes", fVolume + "\n");
	// Making the index starts the keeper, as any kit program that opens one does.
	ASSERT_EQ(Tool("mkindex -d " + fVolume + " Audio:Genre"), 0);
	ASSERT_TRUE(WaitForKeeper(true));
}

void KeeperFixture::TearDown()
{
	Tool("bekit-indexd --stop");
}

int KeeperFixture::Tool(const std::string& command) const
{
	return Shell(fBin + "/" + command + " >/dev/null 2>&1");
}

std::set<std::string> KeeperFixture::Relative(const std::set<std::string>& paths) const
{
	std::set<std::string> relative;
	// The slash belongs to the comparison, so "/t/volume2/x" is not cut as if below "/t/volume";
	// paths outside the volume stay whole.
	for (const std::string& path : paths)
		relative.insert(path.compare(0, fVolume.size() + 1, fVolume + "/") == 0
				? path.substr(fVolume.size() + 1)
				: path);
	return relative;
}

std::set<std::string> KeeperFixture::Query(const std::string& predicate) const
{
	// The single quotes keep the shell from expanding R*, so a predicate must not hold one itself.
	std::string command = fBin + "/query -d '" + fVolume + "' '" + predicate + "' 2>/dev/null";
	std::set<std::string> found;
	FILE* out = popen(command.c_str(), "r");
	if (!out)
		return found;
	char line[4096];
	while (fgets(line, sizeof line, out)) {
		std::string path(line);
		if (!path.empty() && path.back() == '\n')
			path.pop_back();
		found.insert(path);
	}
	pclose(out);
	return Relative(found);
}

bool KeeperFixture::WaitForQuery(const std::set<std::string>& expected,
	const std::string& predicate) const
{
	auto deadline = Deadline();
	while (Query(predicate) != expected) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

pid_t KeeperFixture::Keeper() const
{
	std::string lock = bekit::KeeperLauncher::LockPath(bekit::DataDirectory() + "/bekit");
	return bekit::KeeperLauncher::Holder(lock);
}

bool KeeperFixture::WaitForKeeper(bool running) const
{
	auto deadline = Deadline();
	while ((Keeper() > 0) != running) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}
