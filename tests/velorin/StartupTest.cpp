// The real program from start to end: which discovery runs, what the window's constructor
// writes, the orderly ends by 'quit' and by a signal, and the settings file they leave.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <File.h>
#include <Message.h>

#include "Library.h"
#include "TempHome.h"
#include "VelorinProcess.h"

namespace {

BMessage ReadSettings(const std::string& path)
{
	BMessage settings;
	BFile file(path.c_str(), B_READ_ONLY);
	EXPECT_EQ(B_OK, file.InitCheck()) << path;
	EXPECT_EQ(B_OK, settings.Unflatten(&file)) << path;
	return settings;
}

std::vector<std::string> FieldNames(const BMessage& message)
{
	std::vector<std::string> names;
	const char* name;
	type_code type;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; i++)
		names.push_back(name);
	return names;
}

}  // namespace

TEST(Startup, FirstRunUsesTheTableAndQuitSavesTheDefaults)
{
	TempHome home;
	Library library(home);
	std::string music = library.AddVolume("music");
	library.AddTrack(music, "r.mp3", "Rock");
	library.AddTrack(music, "b.mp3", "Blues");
	library.AddTrack(music, "c.mp3", "Chiptune");

	VelorinProcess velorin(home.Root());
	ASSERT_TRUE(velorin.WaitForTrace("\"state\":\"shown\"")) << velorin.TraceText();
	// 'quit' from another program, through the running application's address.
	if (velorin.Hey("quit") != 0) {
		ADD_FAILURE() << "'quit' could not be delivered";
		velorin.Signal(SIGTERM);
	}
	EXPECT_EQ(0, velorin.Wait());

	// Table order, and nothing but the window's lines.
	EXPECT_EQ("genre: Blues\ngenre: Rock\n", velorin.Console());

	std::string path = home.Config() + "/Orvanta.Velorin";
	BMessage settings = ReadSettings(path);
	EXPECT_EQ(0u, settings.what);
	EXPECT_EQ((std::vector<std::string>{"winrect", "live", "ticked", "player", "scrollbar"}),
		FieldNames(settings));
	BRect frame;
	ASSERT_EQ(B_OK, settings.FindRect("winrect", &frame));
	// Built at (100, 100) 195 wide; two genres hold it to the minimum height.
	EXPECT_EQ(BRect(100, 100, 295, 260), frame);
	bool flag = true;
	EXPECT_EQ(B_OK, settings.FindBool("live", &flag));
	EXPECT_FALSE(flag);
	flag = true;
	EXPECT_EQ(B_OK, settings.FindBool("ticked", &flag));
	EXPECT_FALSE(flag);
	int8 player = -1;
	EXPECT_EQ(B_OK, settings.FindInt8("player", &player));
	EXPECT_EQ(2, player);
	float position = -1;
	EXPECT_EQ(B_OK, settings.FindFloat("scrollbar", &position));
	EXPECT_EQ(0, position);
	// Nothing but the settings file was left behind.
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(home.Config()))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	EXPECT_EQ((std::vector<std::string>{"Orvanta.Velorin", "bekit"}), names);
}

TEST(Startup, LiveSettingSelectsLiveDiscoveryAndASignalEndsInOrder)
{
	TempHome home;
	Library library(home);
	std::string music = library.AddVolume("music");
	library.AddTrack(music, "r.mp3", "Rock");
	library.AddTrack(music, "c.mp3", "Chiptune");
	{
		BMessage settings;
		settings.AddBool("live", true);
		settings.AddInt8("player", 0);
		BFile file((home.Config() + "/Orvanta.Velorin").c_str(),
			B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(B_OK, settings.Flatten(&file));
	}

	VelorinProcess velorin(home.Root());
	ASSERT_TRUE(velorin.WaitForTrace("\"state\":\"shown\"")) << velorin.TraceText();
	velorin.Signal(SIGTERM);
	EXPECT_EQ(0, velorin.Wait());

	EXPECT_EQ("File: c.mp3\nGenre: Chiptune\nGenre added to genre-list: Chiptune\n"
			  "File: r.mp3\nGenre: Rock\nGenre added to genre-list: Rock\n"
			  "genre: Chiptune\ngenre: Rock\n",
		velorin.Console());
	BMessage settings = ReadSettings(home.Config() + "/Orvanta.Velorin");
	bool live = false;
	EXPECT_EQ(B_OK, settings.FindBool("live", &live));
	EXPECT_TRUE(live);
	int8 player = -1;
	EXPECT_EQ(B_OK, settings.FindInt8("player", &player));
	EXPECT_EQ(0, player);
}

TEST(Startup, WithoutASettingsDirectoryItStartsSilentlyAndEndsInOrder)
{
	TempHome home;
	std::string missing = home.Root() + "/no-settings";
	setenv("XDG_CONFIG_HOME", missing.c_str(), 1);

	VelorinProcess velorin(home.Root());
	ASSERT_TRUE(velorin.WaitForTrace("\"state\":\"shown\"")) << velorin.TraceText();
	// Nothing found anywhere: the no-genres notice opens at the first activation; 'quit'
	// still ends the program in order, and the notice goes with the window.
	ASSERT_TRUE(velorin.WaitForTrace("\"event\":\"alert-shown\"")) << velorin.TraceText();
	EXPECT_EQ(0, velorin.Hey("quit"));
	EXPECT_EQ(0, velorin.Wait());
	EXPECT_EQ("", velorin.Console());
	EXPECT_NE(std::string::npos, velorin.TraceText().find("Velorin could not find any genres."));
	EXPECT_FALSE(std::filesystem::exists(missing));
}
