// A volume root removed, or its directory renamed away, between start-up and a Play of the
// real program. The gone volume contributes nothing and is reported only as its query's end
// (or not at all); the other volumes' files are played; with every volume gone, the Play
// beeps. Nothing crashes and the program ends by 'quit' as usual.
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunningVelorin.h"

using Strings = std::vector<std::string>;

class VolumeGoneFault : public ::testing::Test {
protected:
	void SetUp() override { alarm(240); }
	void TearDown() override { alarm(0); }
};

TEST_F(VolumeGoneFault, APlayAfterAVolumeRootWentAwayPlaysWhatIsLeft)
{
	enum Change { kRemove, kRename };
	const struct {
		const char* what;
		Change change;
		bool both;  // the second volume goes too
	} kCases[] = {
		{"first root removed", kRemove, false},
		{"first root renamed away", kRename, false},
		{"every root removed", kRemove, true},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.what);
		RunningVelorin velorin;
		std::string one = velorin.Tracks().AddVolume("one");
		std::string two = velorin.Tracks().AddVolume("two");
		velorin.Tracks().AddTrack(one, "a.mp3", "Rock");
		std::string b = velorin.Tracks().AddTrack(two, "b.mp3", "Rock");
		velorin.WriteSettings(false);
		ASSERT_TRUE(velorin.Start());
		ASSERT_TRUE(velorin.WaitForConsole("genre: Rock\n")) << velorin.Console();

		for (const std::string& root : c.both ? Strings{one, two} : Strings{one}) {
			if (c.change == kRemove)
				std::filesystem::remove_all(root);
			else
				std::filesystem::rename(root, root + "-moved");
		}
		ASSERT_TRUE(velorin.Play());
		std::string console;
		if (c.both) {
			for (int i = 0; i < 1000 && velorin.TraceCount("\"event\":\"beep\"") == 0; i++)
				usleep(20000);
			EXPECT_EQ(1u, velorin.TraceCount("\"event\":\"beep\""));
			console = velorin.Console();
			EXPECT_EQ(0u, RunningVelorin::Count(console, "launch SoundPlay: ")) << console;
		} else {
			ASSERT_TRUE(velorin.WaitForConsole("launch SoundPlay: B_OK \n")) << velorin.Console();
			console = velorin.Console();
			std::vector<Strings> starts;
			for (int i = 0; i < 500 && (starts = velorin.PlayerStarts()).empty(); i++)
				usleep(20000);
			EXPECT_EQ((std::vector<Strings>{{b}}), starts);
			EXPECT_EQ(0u, velorin.TraceCount("\"event\":\"beep\""));
		}
		// Only the collection's own reports: no query set-up failed, whatever the roots; the
		// gone volume's index still answers, and its query ends with nothing to confirm.
		EXPECT_EQ(2u, RunningVelorin::Count(console, "query.GetNextRef()\nB_ENTRY_NOT_FOUND \n"))
			<< console;
		EXPECT_EQ(0u, RunningVelorin::Count(console, "Fetch: ")) << console;
		EXPECT_EQ(0u, RunningVelorin::Count(console, "SetVolume: ")) << console;
		EXPECT_EQ(c.both ? 0u : 1u, RunningVelorin::Count(console, "Found ref: ")) << console;
		if (c.change == kRename) {
			// Nothing lost: the moved file keeps its genre.
			char genre[8] = {};
			EXPECT_EQ(5,
				getxattr((one + "-moved/a.mp3").c_str(), "user.Audio:Genre", genre, sizeof genre));
			EXPECT_STREQ("Rock", genre);
		}
		EXPECT_EQ(0, velorin.Quit());
	}
}
