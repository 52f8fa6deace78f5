// The actions and the settings file when the file system fails them: a full disk, a disk
// without free inodes, a Desktop that is a file or refuses writing, a settings directory
// that refuses writing, an index database deleted or damaged while the program runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <EntryRef.h>
#include <Errors.h>
#include <List.h>
#include <Message.h>

#include "AppFixture.h"
#include "ConsoleCapture.h"
#include "SettingsFile.h"
#include "SmallDisk.h"
#include "UnprivilegedBody.h"

using Strings = std::vector<std::string>;

namespace {

const char kSoundPlay[] = "application/x-vnd.marcone-soundplay";
const size_t kDiskBytes = 64 * 1024;

BMessage Command(uint32 what, const std::vector<std::string>& genres)
{
	BMessage message(what);
	message.AddString("playerAppSig", kSoundPlay);
	for (const std::string& genre : genres)
		message.AddString("genre", genre.c_str());
	return message;
}

Strings VisibleNames(const std::string& dir)
{
	Strings names;
	for (const auto& entry : std::filesystem::directory_iterator(dir)) {
		std::string name = entry.path().filename().string();
		if (name[0] != '.')
			names.push_back(name);
	}
	std::sort(names.begin(), names.end());
	return names;
}

BMessage Settings(int8 player)
{
	BMessage settings;
	settings.AddRect("winrect", BRect(1, 2, 196, 300));
	settings.AddInt8("player", player);
	return settings;
}

}  // namespace

class FaultTest : public AppFixture {
protected:
	// Where a throwaway user can reach it, for the faults that root would pass.
	FaultTest() : AppFixture(Unprivileged::HomeBase()) {}

	void SetUp() override
	{
		// Watchdog: a fault that hangs the program ends the test binary instead of CI.
		alarm(120);
		AppFixture::SetUp();
	}

	void TearDown() override
	{
		AppFixture::TearDown();
		alarm(0);
	}

	void Collect(const Strings& paths)
	{
		for (const std::string& path : paths)
			App().file_list.push_back(Library::RefFor(path));
	}

	Strings TwoFiles()
	{
		std::string dir = fHome.MakeDir("music");
		return {fLibrary.AddFile(dir + "/a.mp3"), fLibrary.AddFile(dir + "/b.mp3")};
	}

	// Runs body as a user for whom permissions hold: this process, or, when it runs as
	// root, a throwaway user in a forked child that owns the test's home and works in it.
	void AsUnprivileged(const std::function<void()>& body) { RunUnprivileged(fHome.Root(), body); }
};

#define REQUIRE_MOUNT(disk)                                                                        \
	if (!(disk).Mounted())                                                                         \
	GTEST_SKIP() << "no permission to mount a tmpfs here"

// Full disk

TEST_F(FaultTest, PlaylistOnAFullDesktopReportsEveryFailedWriteAndDropsTheReferences)
{
	Collect(TwoFiles());
	SmallDisk disk(fHome.Desktop(), kDiskBytes, 64);
	REQUIRE_MOUNT(disk);
	disk.FillBlocks();

	BMessage message = Command('list', {});
	ConsoleCapture capture;
	App().List(&message);
	// The file can be created (an inode is free) but no line fits: each write is reported,
	// and the work goes on with the next reference.
	std::string line =
		Report("file.Write(path) ", B_DEVICE_FULL) + Report("file.Write('\\n') ", B_DEVICE_FULL);
	EXPECT_EQ(line + line, capture.Take());
	EXPECT_EQ("", ReadWholeFile(fHome.Desktop() + "/SoundPlay playlist"));
	EXPECT_TRUE(App().file_list.empty());
	EXPECT_TRUE(Trace("\"beep\"").empty());
}

TEST_F(FaultTest, NoFreeInodeForThePlaylistOrTheSavedQueryBeepsAndCreatesNothing)
{
	Collect(TwoFiles());
	SmallDisk desktop(fHome.Desktop(), kDiskBytes, 8);
	REQUIRE_MOUNT(desktop);
	desktop.FillInodes();
	SmallDisk settings(fHome.Config(), kDiskBytes, 8);
	REQUIRE_MOUNT(settings);
	settings.FillInodes();

	BMessage list = Command('list', {});
	BMessage query = Command('quer', {"Rock"});
	ConsoleCapture capture;
	App().List(&list);
	EXPECT_EQ("", capture.Peek());
	App().Query(&query);
	std::string console = capture.Take();
	EXPECT_NE(std::string::npos, console.find("Query(): ('Audio:Genre'='Rock')\n")) << console;

	EXPECT_TRUE(App().file_list.empty());
	EXPECT_TRUE(VisibleNames(fHome.Desktop()).empty());
	EXPECT_TRUE(VisibleNames(fHome.Config()).empty());
	EXPECT_EQ(2u, Trace("\"beep\"").size());
	EXPECT_TRUE(Trace("\"launch\"").empty());
}

TEST_F(FaultTest, SettingsSavedOnAFullDiskKeepTheOldFileWholeAndLeaveNoTemporary)
{
	SmallDisk disk(fHome.Config(), kDiskBytes, 64);
	REQUIRE_MOUNT(disk);
	ASSERT_EQ(B_OK, SettingsFile::Write(Settings(1)));
	std::string before = ReadWholeFile(fHome.Config() + "/Orvanta.Velorin");
	disk.FillBlocks();

	EXPECT_EQ(B_DEVICE_FULL, SettingsFile::Write(Settings(3)));
	EXPECT_EQ(before, ReadWholeFile(fHome.Config() + "/Orvanta.Velorin"));
	EXPECT_FALSE(std::filesystem::exists(fHome.Config() + "/.Orvanta.Velorin.new"));
}

// Refused and misplaced directories

TEST_F(FaultTest, ADesktopThatIsAFileOrRefusesWritingGetsNoPlaylist)
{
	std::filesystem::remove_all(fHome.Desktop());
	fHome.WriteFile("home/Desktop", "a file");
	Collect(TwoFiles());
	BMessage message = Command('list', {});
	{
		ConsoleCapture capture;
		App().List(&message);
		EXPECT_EQ("", capture.Take());
	}
	EXPECT_EQ("a file", ReadWholeFile(fHome.Desktop()));
	EXPECT_TRUE(App().file_list.empty());
	EXPECT_EQ(1u, Trace("\"beep\"").size());

	std::filesystem::remove(fHome.Desktop());
	fHome.MakeDir("home/Desktop");
	AsUnprivileged([&] {
		chmod(fHome.Desktop().c_str(), 0555);
		Collect(TwoFiles());
		ConsoleCapture capture;
		App().List(&message);
		chmod(fHome.Desktop().c_str(), 0755);
		EXPECT_EQ("", capture.Take());
		EXPECT_TRUE(VisibleNames(fHome.Desktop()).empty());
		EXPECT_TRUE(App().file_list.empty());
		EXPECT_EQ(2u, Trace("\"beep\"").size());
	});
}

TEST_F(FaultTest, ASettingsDirectoryThatRefusesWritingKeepsTheOldSettingsAndQuery)
{
	AsUnprivileged([&] {
		ASSERT_EQ(B_OK, SettingsFile::Write(Settings(1)));
		std::string before = ReadWholeFile(fHome.Config() + "/Orvanta.Velorin");
		chmod(fHome.Config().c_str(), 0555);
		status_t saved = SettingsFile::Write(Settings(3));
		BMessage query = Command('quer', {"Rock"});
		{
			ConsoleCapture quiet;
			App().Query(&query);
		}
		chmod(fHome.Config().c_str(), 0755);
		EXPECT_EQ(B_PERMISSION_DENIED, saved);
		EXPECT_EQ(before, ReadWholeFile(fHome.Config() + "/Orvanta.Velorin"));
		EXPECT_FALSE(std::filesystem::exists(fHome.Config() + "/Orvanta.Velorin.Query"));
		EXPECT_EQ(1u, Trace("\"beep\"").size());
	});
}

TEST_F(FaultTest, ASavedQueryThatCannotBeReopenedKeepsItsEarlierQuery)
{
	AsUnprivileged([&] {
		// The earlier saved query, written directly: opening it would start a viewer.
		std::string file = fHome.WriteFile("home/.config/Orvanta.Velorin.Query");
		const std::string earlier("('Audio:Genre'='Rock')", 23);
		ASSERT_EQ(0, setxattr(file.c_str(), "user._trk/qrystr", earlier.data(), earlier.size(), 0));
		chmod(file.c_str(), 0444);
		BMessage blues = Command('quer', {"Blues"});
		{
			ConsoleCapture quiet;
			App().Query(&blues);
		}
		chmod(file.c_str(), 0644);
		char after[64];
		ssize_t size = getxattr(file.c_str(), "user._trk/qrystr", after, sizeof after);
		EXPECT_EQ(earlier, std::string(after, size_t(std::max<ssize_t>(size, 0))));
		EXPECT_EQ(1u, Trace("\"beep\"").size());
		EXPECT_TRUE(Trace("\"launch\"").empty());
	});
}

TEST_F(FaultTest, AnUnreadableAudioFileIsReportedAndDiscoveryGoesOn)
{
	AsUnprivileged([&] {
		std::string music = fLibrary.AddVolume("music");
		fLibrary.AddTrack(music, "a.mp3", "Rock");
		std::string locked = fLibrary.AddTrack(music, "b.mp3", "Blues");
		fLibrary.AddTrack(music, "c.mp3", "Jazz");
		chmod(locked.c_str(), 0);
		ConsoleCapture capture;
		App().InitQuery();
		std::string console = capture.Take();
		chmod(locked.c_str(), 0644);
		// A hit that cannot be read is still a hit: the program's own open reports it.
		EXPECT_NE(std::string::npos, console.find("File: b.mp3\nfile_node.SetTo() ")) << console;
		Strings genres = Genres();
		std::sort(genres.begin(), genres.end());
		EXPECT_EQ((Strings{"Jazz", "Rock"}), genres);
	});
}

// Index database

class IndexFault : public FaultTest {
protected:
	void SetUp() override
	{
		FaultTest::SetUp();
		fMusic = fLibrary.AddVolume("music");
		fLibrary.AddTrack(fMusic, "a.mp3", "Rock");
		fLibrary.AddTrack(fMusic, "b.mp3", "Rock");
	}

	// The database files of every volume, the journal files beside them included.
	Strings DatabaseFiles() const
	{
		Strings files;
		for (const auto& entry :
			std::filesystem::recursive_directory_iterator(fHome.Data() + "/bekit")) {
			if (entry.is_regular_file())
				files.push_back(entry.path().string());
		}
		return files;
	}

	// The leaf names GetFiles collects for `genre`, each followed by a blank; the list is
	// emptied again.
	std::string Collected(const char* genre)
	{
		BMessage message = Command('list', {genre});
		ConsoleCapture capture;
		App().GetFiles(&message);
		std::string console = capture.Take();
		Strings names = FileNames();
		App().file_list.clear();
		std::string joined;
		for (const std::string& name : names)
			joined += name + " ";
		return joined;
	}

	std::string fMusic;
};

TEST_F(IndexFault, ADeletedOrReplacedDatabaseFindsNothingAndNeverCrashes)
{
	// Not an empty file: that is a new database, which the kit may set up as such.
	const char* const kGarbage[] = {"SQLite format 3", "not a database at all"};
	ASSERT_EQ("a.mp3 b.mp3 ", Collected("Rock"));
	std::string database = DatabaseFiles().front();

	// Deleted during the run: the volume has no index any more, so it answers no query.
	for (const std::string& file : DatabaseFiles())
		std::filesystem::remove(file);
	EXPECT_EQ("", Collected("Rock"));

	// Replaced by a damaged file: not taken for an index, and not overwritten either.
	for (const char* garbage : kGarbage) {
		SCOPED_TRACE(garbage);
		std::string bytes = std::string(garbage) + std::string(4000, '\x5a');
		fHome.WriteFile(database.substr(fHome.Root().size() + 1), bytes);
		EXPECT_EQ("", Collected("Rock"));
		EXPECT_TRUE(bytes == ReadWholeFile(database)) << "the damaged file was changed";
	}
	// Nothing is lost but the index: the files keep their genre.
	char genre[16];
	ssize_t size = getxattr((fMusic + "/a.mp3").c_str(), "user.Audio:Genre", genre, sizeof genre);
	EXPECT_EQ(std::string("Rock\0", 5), std::string(genre, size_t(std::max<ssize_t>(size, 0))));
}

TEST_F(IndexFault, AVolumeRemovedBetweenGetFilesAndPlaylistLeavesATypedEmptyPlaylist)
{
	BMessage message = Command('list', {"Rock"});
	{
		ConsoleCapture quiet;
		App().GetFiles(&message);
	}
	ASSERT_EQ(2, int32(App().file_list.size()));
	std::filesystem::remove_all(fMusic);

	ConsoleCapture capture;
	App().List(&message);
	EXPECT_EQ("", capture.Take());
	EXPECT_EQ("", ReadWholeFile(fHome.Desktop() + "/SoundPlay playlist"));
	EXPECT_TRUE(std::filesystem::exists(fHome.Desktop() + "/SoundPlay playlist"));
	EXPECT_TRUE(App().file_list.empty());
	EXPECT_TRUE(Trace("\"beep\"").empty());
}
