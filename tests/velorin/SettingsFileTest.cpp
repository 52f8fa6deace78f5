// The settings file is replaced whole: the new message is complete on disk before it takes
// the old file's place, and a save that cannot complete leaves the old file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <Message.h>

#include "SettingsFile.h"
#include "TempHome.h"

namespace {

BMessage Settings(int8 player)
{
	BMessage settings;
	settings.AddRect("winrect", BRect(1, 2, 196, 300));
	settings.AddBool("live", true);
	settings.AddInt8("player", player);
	return settings;
}

int8 PlayerRead()
{
	BMessage read;
	SettingsFile::Read(&read);
	int8 player = -1;
	read.FindInt8("player", &player);
	return player;
}

}  // namespace

TEST(SettingsFile, SavingReplacesTheFileWholeAndLeavesNothingElse)
{
	TempHome home;
	std::string path = home.Config() + "/Orvanta.Velorin";
	ASSERT_EQ(B_OK, SettingsFile::Write(Settings(1)));
	EXPECT_EQ(1, PlayerRead());
	std::string first = ReadWholeFile(path);

	// A second name for the old file keeps the old bytes: the file was replaced, never
	// truncated and rewritten in place.
	std::string link = home.Root() + "/old-settings";
	ASSERT_EQ(0, ::link(path.c_str(), link.c_str()));
	ASSERT_EQ(B_OK, SettingsFile::Write(Settings(3)));
	EXPECT_EQ(3, PlayerRead());
	EXPECT_EQ(first, ReadWholeFile(link));
	EXPECT_NE(first, ReadWholeFile(path));

	int entries = 0;
	for (const auto& entry : std::filesystem::directory_iterator(home.Config())) {
		(void)entry;
		entries++;
	}
	EXPECT_EQ(1, entries);
}

TEST(SettingsFile, ASaveThatCannotCompleteKeepsTheOldFile)
{
	TempHome home;
	ASSERT_EQ(B_OK, SettingsFile::Write(Settings(1)));
	std::string before = ReadWholeFile(home.Config() + "/Orvanta.Velorin");

	// The place of the new file is taken by a directory: nothing can be written.
	std::filesystem::create_directories(home.Config() + "/.Orvanta.Velorin.new/x");
	EXPECT_NE(B_OK, SettingsFile::Write(Settings(3)));
	EXPECT_EQ(before, ReadWholeFile(home.Config() + "/Orvanta.Velorin"));
	EXPECT_EQ(1, PlayerRead());
}

TEST(SettingsFile, NothingToReadLeavesTheMessageEmpty)
{
	TempHome home;
	BMessage read;
	SettingsFile::Read(&read);
	EXPECT_TRUE(read.IsEmpty());

	// Not a flattened message: still empty, the defaults apply.
	std::ofstream(home.Config() + "/Orvanta.Velorin") << "not a message";
	SettingsFile::Read(&read);
	EXPECT_TRUE(read.IsEmpty());
}
