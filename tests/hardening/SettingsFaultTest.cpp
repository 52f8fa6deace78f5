// The real program with a damaged settings file, a settings file that is a directory, and a
// settings disk that fills up or a file-size limit that fails the save: it starts on the
// defaults, ends by 'quit' with status 0, and the file it leaves is a whole one (its new
// settings, or the old ones).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <File.h>
#include <Message.h>

#include "Library.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "VelorinProcess.h"

namespace {

std::string Flattened(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	std::string bytes(size_t(size), '\0');
	EXPECT_EQ(B_OK, message.Flatten(bytes.data(), size));
	return bytes;
}

BMessage OldSettings()
{
	BMessage settings;
	settings.AddRect("winrect", BRect(120, 130, 315, 290));
	settings.AddBool("live", false);
	settings.AddBool("ticked", false);
	settings.AddInt8("player", 1);
	settings.AddFloat("scrollbar", 0);
	return settings;
}

// Starts the program in `home`, waits for its window and ends it by 'quit'; answers the
// exit status (-1 when it did not end by itself and had to be killed).
int RunAndQuit(const TempHome& home)
{
	// A fresh trace each run: the window's line from an earlier run must not count.
	std::filesystem::remove(home.Root() + "/trace.jsonl");
	VelorinProcess velorin(home.Root());
	if (!velorin.WaitForTrace("\"state\":\"shown\"")) {
		ADD_FAILURE() << "the window never showed:\n" << velorin.TraceText();
		return velorin.Wait(0);
	}
	if (velorin.Hey("quit") != 0) {
		ADD_FAILURE() << "'quit' could not be delivered";
		velorin.Signal(SIGTERM);
	}
	return velorin.Wait();
}

}  // namespace

class SettingsFault : public ::testing::Test {
protected:
	void SetUp() override
	{
		alarm(120);
		Library library(fHome);
		std::string music = library.AddVolume("music");
		library.AddTrack(music, "r.mp3", "Rock");
		fPath = fHome.Config() + "/Orvanta.Velorin";
	}

	void TearDown() override { alarm(0); }

	// The saved file is a whole message with every field the window keeps.
	void ExpectGoodSettings(int8 player) const
	{
		BMessage settings;
		BFile file(fPath.c_str(), B_READ_ONLY);
		ASSERT_EQ(B_OK, file.InitCheck());
		ASSERT_EQ(B_OK, settings.Unflatten(&file));
		BRect frame;
		EXPECT_EQ(B_OK, settings.FindRect("winrect", &frame));
		bool flag;
		EXPECT_EQ(B_OK, settings.FindBool("live", &flag));
		EXPECT_EQ(B_OK, settings.FindBool("ticked", &flag));
		float position;
		EXPECT_EQ(B_OK, settings.FindFloat("scrollbar", &position));
		int8 saved = -1;
		EXPECT_EQ(B_OK, settings.FindInt8("player", &saved));
		EXPECT_EQ(player, saved);
		EXPECT_FALSE(std::filesystem::exists(fHome.Config() + "/.Orvanta.Velorin.new"));
	}

	TempHome fHome;
	std::string fPath;
};

TEST_F(SettingsFault, ADamagedFileGivesTheDefaultsAndQuitWritesAGoodOne)
{
	std::string good = Flattened(OldSettings());
	std::string wrongMagic = good;
	wrongMagic[0] ^= 0x5a;
	// The format version follows the magic.
	std::string newerVersion = good;
	newerVersion[4] = char(newerVersion[4] + 1);
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{"empty", ""},
		{"not a message", "not a message at all\n"},
		{"truncated", good.substr(0, good.size() / 2)},
		{"cut after the header", good.substr(0, 16)},
		{"another format's magic", wrongMagic},
		{"a newer format version", newerVersion},
		{"random bytes", std::string("\x1f\x8b\x08\x00\xff\xff\xff\x7f\x00\x01", 10)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		fHome.WriteFile("home/.config/Orvanta.Velorin", c.bytes);
		EXPECT_EQ(0, RunAndQuit(fHome));
		// The defaults: SoundPlay is player 2.
		ExpectGoodSettings(2);
	}
}

TEST_F(SettingsFault, ASettingsFileThatIsADirectoryIsLeftAloneAndTheProgramEndsInOrder)
{
	std::filesystem::create_directories(fPath + "/inside");
	EXPECT_EQ(0, RunAndQuit(fHome));
	EXPECT_TRUE(std::filesystem::is_directory(fPath + "/inside"));
	EXPECT_FALSE(std::filesystem::exists(fHome.Config() + "/.Orvanta.Velorin.new"));
}

// The save replaces the file by a new one, which keeps what the user gave the old one: its
// mode and its attributes; and a link at the settings name (to a dotfiles repository) stays
// a link, its target getting the new settings.
TEST_F(SettingsFault, TheSaveKeepsTheFilesModeAndAttributesAndALinkAtItsName)
{
	const std::string dotfiles = fHome.MakeDir("home/dotfiles");
	const std::string target = dotfiles + "/velorin.settings";
	const struct {
		const char* what;
		bool linked;
	} cases[] = {
		{"the file itself", false},
		{"a link to a file elsewhere", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove(fPath);
		std::string file = c.linked ? target : fPath;
		fHome.WriteFile(file.substr(fHome.Root().size() + 1), Flattened(OldSettings()));
		if (c.linked)
			std::filesystem::create_symlink(target, fPath);
		ASSERT_EQ(0, chmod(file.c_str(), 0600));
		ASSERT_EQ(0, setxattr(file.c_str(), "user.note", "mine", 4, 0));
		EXPECT_EQ(0, RunAndQuit(fHome));

		// The window came up at the old frame and saved it again, with the old player.
		ExpectGoodSettings(1);
		struct stat st;
		ASSERT_EQ(0, lstat(fPath.c_str(), &st));
		EXPECT_EQ(c.linked, S_ISLNK(st.st_mode));
		ASSERT_EQ(0, lstat(file.c_str(), &st));
		EXPECT_TRUE(S_ISREG(st.st_mode));
		EXPECT_EQ(0600u, st.st_mode & 07777);
		char note[16] = {};
		EXPECT_EQ(4, getxattr(file.c_str(), "user.note", note, sizeof note));
		EXPECT_STREQ("mine", note);
		EXPECT_FALSE(std::filesystem::exists(dotfiles + "/.velorin.settings.new"));
	}
}

TEST_F(SettingsFault, ASettingsDiskThatFillsUpWhileTheProgramRunsKeepsTheOldFile)
{
	// The settings directory becomes a small disk of its own, holding the volume table and
	// the old settings; it fills up after start-up, before the save at 'quit'.
	std::string table = ReadWholeFile(fHome.Config() + "/bekit/volumes");
	SmallDisk disk(fHome.Config(), 64 * 1024, 64);
	if (!disk.Mounted())
		GTEST_SKIP() << "no permission to mount a tmpfs here";
	fHome.WriteFile("home/.config/bekit/volumes", table);
	// A field the window never writes tells the old file from a new one.
	BMessage old = OldSettings();
	old.AddString("note", "old");
	fHome.WriteFile("home/.config/Orvanta.Velorin", Flattened(old));
	std::string before = ReadWholeFile(fPath);

	VelorinProcess velorin(fHome.Root());
	ASSERT_TRUE(velorin.WaitForTrace("\"state\":\"shown\"")) << velorin.TraceText();
	disk.FillBlocks();
	EXPECT_EQ(0, velorin.Hey("quit"));
	EXPECT_EQ(0, velorin.Wait());
	EXPECT_EQ(before, ReadWholeFile(fPath));
	EXPECT_FALSE(std::filesystem::exists(fHome.Config() + "/.Orvanta.Velorin.new"));
}

// A save crossing the file-size limit fails with EFBIG (SIGXFSZ is ignored): the program
// ends in order, the old settings file stays and no temporary file is left.
TEST_F(SettingsFault, ASaveBeyondTheFileSizeLimitKeepsTheOldFileAndEndsInOrder)
{
	BMessage old = OldSettings();
	old.AddString("note", "old");
	std::string bytes = Flattened(old);
	fHome.WriteFile("home/.config/Orvanta.Velorin", bytes);

	// The child inherits a limit below the size of any settings file; the test keeps its
	// own. The trace file meets the limit too, so the window's line may never come: 'quit'
	// is retried until the program has registered and takes it.
	rlimit saved;
	ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
	rlimit tiny = saved;
	tiny.rlim_cur = bytes.size() / 2;
	ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tiny));
	VelorinProcess velorin(fHome.Root());
	ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	bool delivered = false;
	while (!delivered && std::chrono::steady_clock::now() < deadline) {
		delivered = velorin.Hey("quit") == 0;
		if (!delivered)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	EXPECT_TRUE(delivered);
	EXPECT_EQ(0, velorin.Wait());
	EXPECT_TRUE(bytes == ReadWholeFile(fPath)) << "the old settings file was changed";
	EXPECT_FALSE(std::filesystem::exists(fHome.Config() + "/.Orvanta.Velorin.new"));
}
