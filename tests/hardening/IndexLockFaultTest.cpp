// The volume's index database held by another process while the real program searches it.
// Taken for exclusive use before start-up (possible only while no other program has it
// open): the first discovery query waits out the busy timeout, later ones fail at once, all
// reported under "Fetch: " with B_BUSY; the window comes up, nothing crashes, and the next
// start finds everything. Another writer's open transaction, before start-up and during a
// Play, stops no query: the genre is found and the files are played.
// The library is set up by the kit's tools, so this test process never opens the database
// itself (an open connection would keep the locker from taking it exclusively).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunningVelorin.h"

extern char** environ;

namespace {

const char kBusyFetch[] = "Fetch: B_BUSY \n";

// index-locker as a child: holds its lock from Take until Release (or its end).
class Locker {
public:
	~Locker() { Release(); }

	bool Take(const char* mode, const std::string& database)
	{
		int in[2], out[2];
		if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
		posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
		std::string program = INDEX_LOCKER;
		std::vector<char*> argv = {program.data(), const_cast<char*>(mode),
			const_cast<char*>(database.c_str()), nullptr};
		bool spawned = posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
		posix_spawn_file_actions_destroy(&actions);
		close(in[0]);
		close(out[1]);
		fInput = in[1];
		if (!spawned) {
			fPid = -1;
			close(out[0]);
			return false;
		}
		// "locked\n" once it holds the lock.
		std::string said;
		pollfd wait = {out[0], POLLIN, 0};
		while (said.find('\n') == std::string::npos && poll(&wait, 1, 20000) == 1) {
			char buffer[64];
			ssize_t n = read(out[0], buffer, sizeof buffer);
			if (n <= 0)
				break;
			said.append(buffer, size_t(n));
		}
		close(out[0]);
		return said == "locked\n";
	}

	// Ends the lock: the locker rolls back and exits; answers its exit status.
	int Release()
	{
		if (fInput >= 0)
			close(fInput);
		fInput = -1;
		if (fPid <= 0)
			return -1;
		int status = 0;
		waitpid(fPid, &status, 0);
		fPid = -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

private:
	pid_t fPid = -1;
	int fInput = -1;
};

int RunTool(std::vector<std::string> args)
{
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
		return -1;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

class IndexLockFault : public ::testing::Test {
protected:
	void SetUp() override
	{
		alarm(240);  // watchdog: a program that hangs on the lock ends the binary, not CI
		std::string music = fVelorin.Tracks().AddVolume("music", Library::kNoIndex);
		ASSERT_EQ(0, RunTool({BEKIT_BIN_DIR "/mkindex", "-d", music, "Audio:Genre"}));
		for (const char* name : {"a.mp3", "b.mp3"}) {
			fRock.push_back(fVelorin.Tracks().AddFile(music + "/" + name));
			ASSERT_EQ(0, RunTool({BEKIT_BIN_DIR "/addattr", "Audio:Genre", "Rock", fRock.back()}));
		}
		for (const auto& entry :
			std::filesystem::recursive_directory_iterator(fVelorin.Home().Data() + "/bekit")) {
			if (entry.path().extension() == ".db")
				fDatabase = entry.path().string();
		}
		ASSERT_FALSE(fDatabase.empty());
	}

	void TearDown() override { alarm(0); }

	// Play, then waits for its end: a launch report, or the beep of an empty collection.
	void PlayAndWait(size_t launches, size_t beeps)
	{
		ASSERT_TRUE(fVelorin.Play());
		if (launches > 0) {
			ASSERT_TRUE(fVelorin.WaitForConsole("launch SoundPlay: ", launches))
				<< fVelorin.Console();
		}
		for (int i = 0; i < 1000 && fVelorin.TraceCount("\"event\":\"beep\"") < beeps; i++)
			usleep(20000);
		ASSERT_EQ(beeps, fVelorin.TraceCount("\"event\":\"beep\"")) << fVelorin.Console();
	}

	RunningVelorin fVelorin;
	std::vector<std::string> fRock;
	std::string fDatabase;
};

TEST_F(IndexLockFault, ADatabaseLockedBeforeStartUpGivesBusyReportsNotAHang)
{
	const struct {
		bool live;
		size_t reports;  // one per query of the discovery
	} kCases[] = {
		{false, 148},
		{true, 1},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.live ? "live discovery" : "table-driven discovery");
		fVelorin.WriteSettings(c.live);
		Locker locker;
		ASSERT_TRUE(locker.Take("exclusive", fDatabase));
		ASSERT_TRUE(fVelorin.Start());
		std::string console = fVelorin.Console();
		EXPECT_EQ(c.reports, RunningVelorin::Count(console, kBusyFetch)) << console;
		EXPECT_EQ(c.reports, RunningVelorin::Count(console, "Fetch: ")) << console;
		EXPECT_EQ(0u, RunningVelorin::Count(console, "genre: ")) << console;
		EXPECT_EQ(0, locker.Release());
		EXPECT_EQ(0, fVelorin.Quit());
	}
	// Nothing lost: the next start, unlocked, finds the genre.
	fVelorin.WriteSettings(false);
	ASSERT_TRUE(fVelorin.Start());
	EXPECT_TRUE(fVelorin.WaitForConsole("genre: Rock\n"));
	EXPECT_EQ(0, fVelorin.Quit());
}

TEST_F(IndexLockFault, AnotherWritersOpenTransactionStopsNoQuery)
{
	// Its deletion of every index entry is not committed, so readers see the entries.
	Locker writer;
	ASSERT_TRUE(writer.Take("write", fDatabase));
	fVelorin.WriteSettings(true);
	ASSERT_TRUE(fVelorin.Start());
	ASSERT_TRUE(fVelorin.WaitForConsole("genre: Rock\n")) << fVelorin.Console();
	PlayAndWait(1, 0);
	EXPECT_EQ(0, writer.Release());
	PlayAndWait(2, 0);

	std::vector<std::vector<std::string>> starts;
	for (int i = 0; i < 500 && (starts = fVelorin.PlayerStarts()).size() < 2; i++)
		usleep(20000);
	ASSERT_EQ(2u, starts.size());
	for (const auto& files : starts)
		EXPECT_EQ(fRock, files);
	EXPECT_EQ(0u, RunningVelorin::Count(fVelorin.Console(), "Fetch: "));
	EXPECT_EQ(0, fVelorin.Quit());
}
