// Several real tagwright runs at once on a volume that has no index database yet: each of
// them creates the database and the indexes it needs, so they race for both. Every run
// must succeed without a word on standard error, and the volume must end up with every
// index and the file found by a query. The race is narrow, so it is run many times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "ProcessRunner.h"
#include "TempHome.h"

namespace {

const std::string kBin = BEKIT_BIN_DIR;

TEST(ConcurrentTagwright, RunsAtOnceOnANewVolumeAllSucceed)
{
	TempHome home;
	// The runs alone: a keeper they start would hold the database the next round removes.
	setenv("BEKIT_INDEXD", "off", 1);
	std::string library = home.MakeDir("library");
	std::filesystem::create_directories(home.Config() + "/bekit");
	std::ofstream(home.Config() + "/bekit/volumes") << library << "\n";
	AudioFixtures::WriteMp3(library + "/song.mp3",
		AudioFixtures::Id3v2(4, {{"TCON", {"Rock"}}, {"TIT2", {"Song"}}}));

	const int kRounds = 60;
	const int kRuns = 8;
	for (int round = 0; round < kRounds; round++) {
		std::filesystem::remove_all(home.Data() + "/bekit");
		std::vector<std::unique_ptr<ProcessRunner>> runs;
		for (int i = 0; i < kRuns; i++)
			runs.push_back(std::make_unique<ProcessRunner>(
				std::vector<std::string>{kBin + "/tagwright", "-r", library},
				home.Root() + "/run" + std::to_string(i)));
		for (int i = 0; i < kRuns; i++) {
			ProcessRunner& run = *runs[size_t(i)];
			ASSERT_EQ(run.Wait(120), 0)
				<< "round " << round << ", run " << i << ": " << run.Errors();
			ASSERT_EQ(run.Errors(), "") << "round " << round << ", run " << i;
		}
	}

	std::string out, errors;
	ASSERT_EQ(RunToEnd({kBin + "/lsindex", "-d", library}, &out, &errors), 0) << errors;
	EXPECT_EQ(out,
		"Audio:Album\nAudio:Artist\nAudio:Genre\nAudio:Length\nAudio:Title\nAudio:Track\nAudio:"
		"Year\n");
	ASSERT_EQ(RunToEnd({kBin + "/query", "-d", library, "Audio:Genre == \"Rock\""}, &out, &errors),
		0)
		<< errors;
	EXPECT_EQ(out, library + "/song.mp3\n");
}

}  // namespace
