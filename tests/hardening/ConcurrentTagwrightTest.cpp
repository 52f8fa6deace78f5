// Several real tagwright runs at once on a volume that has no index database yet: each of
// them creates the database and the indexes it needs, so they race for both. Every run
// must succeed without a word on standard error, and the volume must end up with every
// index and the file found by a query. The race is narrow, so it is run many times.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "TempHome.h"

extern char** environ;

namespace {

const std::string kBin = BEKIT_BIN_DIR;

// Starts argv with standard output and error going to files.
pid_t Start(std::vector<std::string> argv, const std::string& out, const std::string& err)
{
	std::vector<char*> args;
	for (std::string& a : argv)
		args.push_back(a.data());
	args.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	pid_t pid = -1;
	if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

int Finish(pid_t pid)
{
	int status = 0;
	if (pid <= 0 || waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ConcurrentTagwright, RunsAtOnceOnANewVolumeAllSucceed)
{
	TempHome home;
	std::string library = home.MakeDir("library");
	std::filesystem::create_directories(home.Config() + "/bekit");
	std::ofstream(home.Config() + "/bekit/volumes") << library << "\n";
	AudioFixtures::WriteMp3(library + "/song.mp3",
		AudioFixtures::Id3v2(4, {{"TCON", {"Rock"}}, {"TIT2", {"Song"}}}));

	const int kRounds = 60;
	const int kRuns = 8;
	for (int round = 0; round < kRounds; round++) {
		std::filesystem::remove_all(home.Data() + "/bekit");
		std::vector<pid_t> runs;
		for (int i = 0; i < kRuns; i++) {
			std::string name = home.Root() + "/run" + std::to_string(i);
			runs.push_back(Start({kBin + "/tagwright", "-r", library}, name + ".out", name + ".err"));
		}
		for (int i = 0; i < kRuns; i++) {
			std::string name = home.Root() + "/run" + std::to_string(i);
			int status = Finish(runs[size_t(i)]);
			std::string err = ReadWholeFile(name + ".err");
			ASSERT_EQ(status, 0) << "round " << round << ", run " << i << ": " << err;
			ASSERT_EQ(err, "") << "round " << round << ", run " << i;
		}
	}

	std::string out = home.Root() + "/lsindex.out";
	ASSERT_EQ(Finish(Start({kBin + "/lsindex", "-d", library}, out, home.Root() + "/lsindex.err")), 0);
	EXPECT_EQ(ReadWholeFile(out),
		"Audio:Album\nAudio:Artist\nAudio:Genre\nAudio:Length\nAudio:Title\nAudio:Track\nAudio:Year\n");
	out = home.Root() + "/query.out";
	ASSERT_EQ(Finish(Start({kBin + "/query", "-d", library, "Audio:Genre == \"Rock\""}, out,
		home.Root() + "/query.err")), 0);
	EXPECT_EQ(ReadWholeFile(out), library + "/song.mp3\n");
}

}  // namespace
