// The track actions on real volumes: collecting files, launching a player, writing a
// playlist and a saved query file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <AppDefs.h>
#include <EntryRef.h>
#include <Errors.h>
#include <List.h>
#include <Message.h>

#include "AppFixture.h"
#include "ConsoleCapture.h"
#include "launch/ProgramLauncher.h"

using Strings = std::vector<std::string>;

namespace {

// List knows the first two and has a playlist name and type for each; the third falls to the name
// "error", which the cases of ListTakesTheLowestFreeName rely on.
const char kSoundPlay[] = "application/x-vnd.marcone-soundplay";
const char kClAmp[] = "application/x-vnd.ClaesL-CLAmp";
const char kMediaPlayer[] = "application/x-vnd.Be.MediaPlayer";

// A null player leaves the playerAppSig field out altogether, which is not the same as an empty
// one. Genres share one field name and keep their order and their duplicates, so {"Rock", "Rock"}
// gives two entries.
BMessage Command(uint32 what, const char* player, const Strings& genres)
{
	BMessage message(what);
	if (player != nullptr)
		message.AddString("playerAppSig", player);
	for (const std::string& genre : genres)
		message.AddString("genre", genre.c_str());
	return message;
}

// The bytes of an extended attribute as the kit stores it; "<none>" when absent.
std::string Attribute(const std::string& path, const std::string& name)
{
	char buffer[65536];
	// The string is built from the length getxattr returns, so a NUL stored at the end of a value
	// is part of what the tests compare.
	ssize_t size = getxattr(path.c_str(), ("user." + name).c_str(), buffer, sizeof buffer);
	return size < 0 ? std::string("<none>") : std::string(buffer, size_t(size));
}

Strings DirectoryNames(const std::string& dir)
{
	Strings names;
	for (const auto& entry : std::filesystem::directory_iterator(dir))
		names.push_back(entry.path().filename().string());
	// Directory iteration has no fixed order; sorting lets callers compare whole lists.
	std::sort(names.begin(), names.end());
	return names;
}

}  // namespace

class ActionsTest : public AppFixture {
protected:
	void SetUp() override
	{
		AppFixture::SetUp();
		fRecords = fHome.MakeDir("records");
		// Must be set before anything is launched, so that a started player can inherit the
		// directory that WaitForStarts reads.
		setenv("VELORIN_PLAYER_DIR", fRecords.c_str(), 1);
		// Saved queries open in the recorder: the real viewer would stay up after the test.
		BindPlayer("viewer", "MimeType=application/x-vnd.Be-query;");
	}

	void TearDown() override
	{
		// The environment belongs to the process, so the setting would otherwise reach tests that
		// run later.
		unsetenv("VELORIN_PLAYER_DIR");
		AppFixture::TearDown();
	}

	// Binds a signature (or, with `mimeType`, a file type) to the recording player.
	void BindPlayer(const std::string& name, const std::string& keys) const
	{
		// TEST_PLAYER is a string literal that the preprocessor joins into the Exec line. %F lets
		// one start take all the files, which the tests of a single launch depend on; %f would
		// allow only one file for each start.
		fHome.WriteFile("home/.local/share/applications/" + name + ".desktop",
			"[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" TEST_PLAYER " %F\n" + keys
				+ "\n");
	}

	// The argument lists of every recorded start, once `count` have appeared.
	std::vector<Strings> WaitForStarts(size_t count) const
	{
		// The player runs in its own process, so its records turn up some time after the launch
		// call returns. The directory is read again every 20 ms; after 20 seconds whatever was
		// found is returned, so callers must check the size themselves.
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		std::vector<Strings> starts;
		for (;;) {
			starts.clear();
			for (const std::string& name : DirectoryNames(fRecords)) {
				// The length test comes first because size() - 5 would wrap around for a shorter
				// name.
				if (name.size() < 5 || name.substr(name.size() - 5) != ".args")
					continue;
				std::string data = ReadWholeFile(fRecords + "/" + name);
				Strings args;
				size_t start = 0;
				// Each argument ends with a NUL: "a\0b c\0" gives {"a", "b c"}. Bytes after the
				// last NUL are not counted as an argument.
				for (size_t nul; (nul = data.find('\0', start)) != std::string::npos;
					 start = nul + 1)
					args.push_back(data.substr(start, nul - start));
				starts.push_back(args);
			}
			if (starts.size() >= count || std::chrono::steady_clock::now() > deadline)
				return starts;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	}

	// Fills the file list directly, so that Play and List can be tested without running GetFiles
	// first. It appends and keeps what is already there.
	void Collect(const Strings& paths)
	{
		for (const std::string& path : paths)
			App().file_list.push_back(Library::RefFor(path));
	}

	std::string fRecords;
};

// GetFiles

TEST_F(ActionsTest, GetFilesWithoutGenreReportsOnlyTheEnd)
{
	fLibrary.AddVolume("one");
	BMessage message = Command('play', kSoundPlay, {});
	ConsoleCapture capture;
	App().GetFiles(&message);
	std::string console = capture.Take();
	// Position 0 means that the console starts with this text; the status that follows it is left
	// open.
	EXPECT_EQ(0u, console.find("GetFiles()message->FindString(genre)\n")) << console;
	EXPECT_TRUE(FileNames().empty());
}

TEST_F(ActionsTest, GetFilesCollectsGenreByGenreVolumeByVolume)
{
	std::string one = fLibrary.AddVolume("one");
	std::string plain = fLibrary.AddVolume("plain", Library::kNoIndex);
	std::string two = fLibrary.AddVolume("two");
	fLibrary.AddTrack(one, "r1.mp3", "Rock");
	fLibrary.AddTrack(one, "b1.mp3", "Blues");
	fLibrary.AddTrack(plain, "r-plain.mp3", "Rock");
	fLibrary.AddTrack(two, "r2.mp3", "Rock");
	fLibrary.AddTrack(two, "b2.mp3", "Blues");
	// Differs from "Rock" by one letter, so a prefix match would show up as an extra file. The
	// track on the volume without an index must be missing from the result too.
	fLibrary.AddTrack(two, "x.mp3", "Rocks");
	// Already there from before: stays ahead.
	Collect({fLibrary.AddFile(fHome.Root() + "/earlier.mp3")});

	BMessage message = Command('play', kSoundPlay, {"Blues", "Rock"});
	ConsoleCapture capture;
	App().GetFiles(&message);
	// Each file is followed by a B_OK report, and each indexed volume ends with B_ENTRY_NOT_FOUND.
	// For Blues that is b1.mp3, ok, end from the first volume, then b2.mp3, ok, end from the
	// other; the volume without an index adds no line at all.
	std::string ok = Report("query.GetNextRef()\n", B_OK);
	std::string end = Report("query.GetNextRef()\n", B_ENTRY_NOT_FOUND);
	EXPECT_EQ("GetFiles()Found genre in MESSAGE: Blues\n"
			  "Found ref: b1.mp3\n"
			+ ok + end + "Found ref: b2.mp3\n" + ok + end
			+ "Found genre in MESSAGE: Rock\n"
			  "Found ref: r1.mp3\n"
			+ ok + end + "Found ref: r2.mp3\n" + ok + end
			+ Report("message->FindString(genre)\n", B_NAME_NOT_FOUND),
		capture.Take());
	EXPECT_EQ((Strings{"earlier.mp3", "b1.mp3", "b2.mp3", "r1.mp3", "r2.mp3"}), FileNames());
	// GetFiles uses up the genres but leaves the player signature, which Play and List read from
	// their message.
	EXPECT_FALSE(message.HasString("genre"));
	EXPECT_TRUE(message.HasString("playerAppSig"));
}

// Far more console than one block of the batched lines: every line, in order, once.
TEST_F(ActionsTest, GetFilesWritesEveryLineOfALargeGenreInOrder)
{
	std::string one = fLibrary.AddVolume("one");
	Strings names;
	for (int i = 0; i < 2000; i++) {
		char name[64];
		// Four digits with leading zeros make the order of creation the sorted order too, so names
		// can be compared with the sorted result as it is.
		snprintf(name, sizeof name, "a-rather-long-name-for-track-%04d.mp3", i);
		names.push_back(name);
		fLibrary.AddTrack(one, name, "Rock");
	}
	BMessage message = Command('list', kClAmp, {"Rock"});
	ConsoleCapture capture;
	App().GetFiles(&message);
	std::string ok = Report("query.GetNextRef()\n", B_OK);
	std::string expected = "GetFiles()Found genre in MESSAGE: Rock\n";
	// The query may return the tracks in any order, so the expected text follows the file list as
	// collected. That the list itself is complete is checked at the end, by comparing sorted
	// names.
	for (const std::string& name : FileNames())
		expected += "Found ref: " + name + "\n" + ok;
	expected += Report("query.GetNextRef()\n", B_ENTRY_NOT_FOUND)
		+ Report("message->FindString(genre)\n", B_NAME_NOT_FOUND);
	std::string console = capture.Take();
	// Guards the test's own premise. A "Found ref" line is 11 + 37 + 1 = 49 bytes, so 2000 of them
	// make 98000; the status reports have to carry the total past 131072.
	ASSERT_GT(expected.size(), 2u * 65536);
	// Finds the first differing byte, so that a failure prints 80 characters around it instead of
	// two texts of over 128 KiB. The form with both ends also copes with a console that is shorter
	// than expected.
	size_t differs =
		std::mismatch(expected.begin(), expected.end(), console.begin(), console.end()).first
		- expected.begin();
	EXPECT_EQ(expected.size(), console.size());
	EXPECT_EQ(expected.size(), differs)
		<< "first difference: expected \"" << expected.substr(differs, 80) << "\", written \""
		<< console.substr(differs, 80) << "\"";
	Strings found = FileNames();
	std::sort(found.begin(), found.end());
	EXPECT_EQ(names, found);
}

TEST_F(ActionsTest, GetFilesMatchesSpecialCharactersLiterallyAndRepeatsAGenreNamedTwice)
{
	std::string one = fLibrary.AddVolume("one");
	fLibrary.AddTrack(one, "quote.mp3", "Rock'n'Roll");
	fLibrary.AddTrack(one, "star.mp3", "*");
	fLibrary.AddTrack(one, "rock.mp3", "Rock");
	fLibrary.AddTrack(one, "roll.mp3", "Rock n Roll");

	// As a wildcard, "*" would match all four tracks and "Rock?n?Roll" would match two. Taken
	// literally, the first finds only the track whose genre is an asterisk and the second finds
	// none. A genre named twice is queried twice, and its files are not merged.
	const struct {
		Strings genres;
		Strings files;
	} kCases[] = {
		{{"Rock'n'Roll"}, {"quote.mp3"}},
		{{"*"}, {"star.mp3"}},
		{{"Rock?n?Roll"}, {}},
		{{"Rock", "Rock"}, {"rock.mp3", "rock.mp3"}},
	};
	for (const auto& c : kCases) {
		BMessage message = Command('list', kClAmp, c.genres);
		ConsoleCapture capture;
		App().GetFiles(&message);
		capture.Take();
		EXPECT_EQ(c.files, FileNames()) << c.genres[0];
		// GetFiles appends to the list, so a case would otherwise start with the files of the one
		// before.
		App().file_list.clear();
	}
}

// Play

TEST_F(ActionsTest, PlayWithNothingCollectedOnlyBeeps)
{
	// The player is bound so that the missing launch can only come from the empty list, not from a
	// player that cannot be found.
	BindPlayer("soundplay", std::string("X-Bekit-Signature=") + kSoundPlay);
	for (const char* player : {kSoundPlay, static_cast<const char*>(nullptr)}) {
		BMessage message = Command('play', player, {});
		ConsoleCapture capture;
		App().Play(&message);
		EXPECT_EQ("", capture.Take());
	}
	// One beep for each pass of the loop, with and without a signature: the empty list is noticed
	// before the missing player could raise its alert.
	EXPECT_EQ(2u, Trace("\"beep\"").size());
	EXPECT_TRUE(Trace("\"launch\"").empty());
	EXPECT_TRUE(Trace("\"alert\"").empty());
}

TEST_F(ActionsTest, PlayHandsEveryFileToTheChosenPlayerInOneLaunch)
{
	// Whichever player, the report is headed the same.
	for (const char* player : {kSoundPlay, kClAmp}) {
		// Removes the records of the previous pass; WaitForStarts(1) would otherwise be satisfied
		// at once by the old start.
		std::filesystem::remove_all(fRecords);
		std::filesystem::create_directories(fRecords);
		BindPlayer("player", std::string("X-Bekit-Signature=") + player);
		std::string dir = fHome.MakeDir("music");
		// The space in the second name shows that a path arrives as one argument and is not split.
		Strings paths = {fLibrary.AddFile(dir + "/x.mp3"), fLibrary.AddFile(dir + "/y y.mp3"),
			fLibrary.AddFile(dir + "/z.mp3")};
		Collect(paths);

		BMessage message = Command('play', player, {});
		ConsoleCapture capture;
		App().Play(&message);
		EXPECT_EQ(Report("launch SoundPlay: ", B_OK), capture.Take()) << player;
		EXPECT_TRUE(App().file_list.empty());
		std::vector<Strings> starts = WaitForStarts(1);
		ASSERT_EQ(1u, starts.size()) << player;
		EXPECT_EQ(paths, starts[0]);
	}
}

TEST_F(ActionsTest, PlayOfAPlayerThatIsNotInstalledIsOnlyReported)
{
	std::string dir = fHome.MakeDir("music");
	Collect({fLibrary.AddFile(dir + "/x.mp3")});
	// No desktop entry carries this signature: SetUp binds only the viewer for saved queries.
	BMessage message = Command('play', kMediaPlayer, {});
	ConsoleCapture capture;
	App().Play(&message);
	EXPECT_EQ(Report("launch SoundPlay: ", B_LAUNCH_FAILED_APP_NOT_FOUND), capture.Take());
	// The references are dropped even though the launch failed, so a later action does not find
	// them in the list.
	EXPECT_TRUE(App().file_list.empty());
	EXPECT_TRUE(Trace("\"alert\"").empty());
}

TEST_F(ActionsTest, PlayOfMoreFilesThanACommandLineHoldsIsOneLaunchWithEveryFile)
{
	BindPlayer("soundplay", std::string("X-Bekit-Signature=") + kSoundPlay);
	std::string dir = fHome.MakeDir("many");
	// Just over what one command line holds, even were every path as short as the shortest:
	// enough to need the playlist, few enough for a small machine.
	size_t shortest = dir.size() + std::string("/track 0.mp3").size() + 1 + sizeof(char*);
	// An argument costs its bytes, a NUL and a pointer. With a directory path of 40 characters the
	// shortest is 40 + 12 + 1 + 8 = 61 bytes; a space of 2000000 would then give 32786 + 1 files,
	// or 2000007 bytes. The division rounds down, so the extra file is what takes the total over
	// the limit.
	const int kCount = int(bekit::ProgramLauncher::ArgumentSpace() / shortest) + 1;
	for (int i = 0; i < kCount; i++) {
		std::string path = dir + "/track " + std::to_string(i) + ".mp3";
		std::ofstream(path).put('x');
		App().file_list.push_back(Library::RefFor(path));
	}
	BMessage message = Command('play', kSoundPlay, {});
	ConsoleCapture capture;
	App().Play(&message);
	EXPECT_EQ(Report("launch SoundPlay: ", B_OK), capture.Take());
	EXPECT_TRUE(App().file_list.empty());

	std::vector<Strings> starts = WaitForStarts(1);
	ASSERT_EQ(1u, starts.size());
	// Too many for one command line: handed over as one playlist of every path.
	Strings files = starts[0];
	// A single argument can only be the playlist; it is opened below, and the paths in it take the
	// place of the argument list.
	ASSERT_EQ(1u, files.size()) << "not handed over as one playlist";
	{
		std::ifstream list(files[0]);
		files.clear();
		for (std::string line; std::getline(list, line);) {
			// Blank lines and lines starting with # are not paths, so they must not count towards
			// kCount.
			if (!line.empty() && line[0] != '#')
				files.push_back(line);
		}
	}
	ASSERT_EQ(size_t(kCount), files.size());
	EXPECT_EQ(dir + "/track 0.mp3", files.front());
	EXPECT_EQ(dir + "/track " + std::to_string(kCount - 1) + ".mp3", files.back());
	// WaitForStarts returns as soon as one start is recorded, so a later one could be missed; the
	// trace shows that there was a single launch.
	EXPECT_EQ(1u, Trace("\"launch\"").size());
}

// List

TEST_F(ActionsTest, ListWritesThePathsAndTheTypeExactly)
{
	std::string dir = fHome.MakeDir("music");
	Strings paths = {fLibrary.AddFile(dir + "/One.mp3"), fLibrary.AddFile(dir + "/Two two.mp3"),
		fLibrary.AddFile(dir + "/Three.mp3")};
	Collect(paths);
	BMessage message = Command('list', kClAmp, {});
	ConsoleCapture capture;
	App().List(&message);
	EXPECT_EQ("", capture.Take());
	EXPECT_TRUE(App().file_list.empty());

	std::string playlist = fHome.Desktop() + "/CL-Amp playlist";
	EXPECT_EQ(paths[0] + "\n" + paths[1] + "\n" + paths[2] + "\n", ReadWholeFile(playlist));
	// The length is given because the constructor would otherwise stop at the NUL: 22 characters
	// of type and the terminator stored with them make 23.
	EXPECT_EQ(std::string("text/x-cl-amp-playlist\0", 23), Attribute(playlist, "BEOS:TYPE"));
	// The playlist is the only entry, so no helper file stays behind on the Desktop.
	EXPECT_EQ((Strings{"CL-Amp playlist"}), DirectoryNames(fHome.Desktop()));
}

TEST_F(ActionsTest, ListTakesTheLowestFreeName)
{
	// The plain name counts as number 1 and the first gap is taken: with the plain name and 3
	// present, the new file is 2, and with only 2 present it is the plain name. A folder blocks a
	// name as a file does. Signatures are compared with case, so the lower-case one is unknown and
	// gets "error", with an empty type stored as a single NUL.
	const struct {
		const char* player;
		Strings existing;  // files; a trailing "/" makes a folder
		const char* created;
		std::string type;
	} kCases[] = {
		{kSoundPlay, {}, "SoundPlay playlist", std::string("text/x-soundplay-playlist\0", 26)},
		{kSoundPlay, {"SoundPlay playlist", "SoundPlay playlist 2"}, "SoundPlay playlist 3",
			std::string("text/x-soundplay-playlist\0", 26)},
		{kSoundPlay, {"SoundPlay playlist 2"}, "SoundPlay playlist",
			std::string("text/x-soundplay-playlist\0", 26)},
		{kClAmp, {"CL-Amp playlist/"}, "CL-Amp playlist 2",
			std::string("text/x-cl-amp-playlist\0", 23)},
		{kClAmp, {"CL-Amp playlist", "CL-Amp playlist 3"}, "CL-Amp playlist 2",
			std::string("text/x-cl-amp-playlist\0", 23)},
		{kMediaPlayer, {}, "error", std::string("\0", 1)},
		{nullptr, {"error"}, "error 2", std::string("\0", 1)},
		{"application/x-vnd.claesl-clamp", {}, "error", std::string("\0", 1)},
	};
	for (const auto& c : kCases) {
		// Each case needs a Desktop holding just its own entries, or playlists of earlier cases
		// would shift the numbers.
		std::filesystem::remove_all(fHome.Desktop());
		std::filesystem::create_directories(fHome.Desktop());
		for (const std::string& name : c.existing) {
			if (name.back() == '/')
				std::filesystem::create_directories(fHome.Desktop() + "/" + name);
			else
				fLibrary.AddFile(fHome.Desktop() + "/" + name, "old");
		}
		std::string track = fLibrary.AddFile(fHome.Root() + "/music/a.mp3");
		Collect({track});
		BMessage message = Command('list', c.player, {});
		App().List(&message);

		std::string created = fHome.Desktop() + "/" + c.created;
		EXPECT_EQ(track + "\n", ReadWholeFile(created)) << c.created;
		EXPECT_EQ(c.type, Attribute(created, "BEOS:TYPE")) << c.created;
		for (const std::string& name : c.existing) {
			if (name.back() != '/') {
				EXPECT_EQ("old", ReadWholeFile(fHome.Desktop() + "/" + name)) << name;
			}
		}
		// Exactly one entry is added, whatever was there before.
		EXPECT_EQ(c.existing.size() + 1, DirectoryNames(fHome.Desktop()).size()) << c.created;
	}
}

TEST_F(ActionsTest, ListNeverWritesThroughAnEntryThatTakesTheName)
{
	// A dangling link is an entry: the playlist must not be created at its target.
	std::string target = fHome.Root() + "/elsewhere";
	// A test that follows links would call this name free, and creating the file through it would
	// make the target appear elsewhere.
	ASSERT_EQ(0, symlink(target.c_str(), (fHome.Desktop() + "/SoundPlay playlist").c_str()));
	Collect({fLibrary.AddFile(fHome.Root() + "/music/a.mp3")});
	BMessage message = Command('list', kSoundPlay, {});
	App().List(&message);
	EXPECT_FALSE(std::filesystem::exists(target));
	EXPECT_TRUE(std::filesystem::exists(fHome.Desktop() + "/SoundPlay playlist 2"));
}

TEST_F(ActionsTest, ListSkipsWhatCannotStandOnALine)
{
	std::string dir = fHome.MakeDir("music");
	std::string gone = fLibrary.AddFile(dir + "/gone.mp3");
	std::string broken = fLibrary.AddFile(dir + "/two\nlines.mp3");
	std::string first = fLibrary.AddFile(dir + "/first.mp3");
	std::string returned = fLibrary.AddFile(dir + "/evil.mp3\r");
	std::string last = fLibrary.AddFile(dir + "/last.mp3");
	Collect({first, gone, broken, returned, last});
	// Removed only after it was collected, so the list holds a reference that no longer leads to a
	// file.
	std::filesystem::remove(gone);

	BMessage message = Command('list', kSoundPlay, {});
	ConsoleCapture capture;
	App().List(&message);
	// The vanished file is passed over without a word, while the two paths with line breaks are
	// reported. Their breaks are written as \n and \r, which keeps each report on one line.
	EXPECT_EQ("Skipped (line feed in path): " + dir
			+ "/two\\nlines.mp3\n"
			  "Skipped (carriage return in path): "
			+ dir + "/evil.mp3\\r\n",
		capture.Take());
	EXPECT_EQ(first + "\n" + last + "\n", ReadWholeFile(fHome.Desktop() + "/SoundPlay playlist"));
	EXPECT_TRUE(App().file_list.empty());
}

TEST_F(ActionsTest, ListWithNothingResolvableStillWritesATypedEmptyPlaylist)
{
	std::string gone = fLibrary.AddFile(fHome.Root() + "/music/gone.mp3");
	Collect({gone});
	// The list still holds one reference, so this is not the empty case that only beeps: the
	// playlist is created although no path goes into it.
	std::filesystem::remove(gone);
	BMessage message = Command('list', kClAmp, {});
	App().List(&message);
	std::string playlist = fHome.Desktop() + "/CL-Amp playlist";
	EXPECT_TRUE(std::filesystem::exists(playlist));
	EXPECT_EQ("", ReadWholeFile(playlist));
	EXPECT_EQ(std::string("text/x-cl-amp-playlist\0", 23), Attribute(playlist, "BEOS:TYPE"));
}

TEST_F(ActionsTest, ListBeepsWhenThereIsNothingOrNowhereToWrite)
{
	// Nothing collected.
	BMessage message = Command('list', kSoundPlay, {});
	ConsoleCapture capture;
	App().List(&message);
	EXPECT_TRUE(DirectoryNames(fHome.Desktop()).empty());

	// No Desktop: nothing written, and the references are dropped all the same.
	std::filesystem::remove_all(fHome.Desktop());
	Collect({fLibrary.AddFile(fHome.Root() + "/music/a.mp3")});
	// The same message serves again, since List does not depend on genres. The one capture spans
	// both calls, so the empty console below holds for each of them.
	App().List(&message);
	EXPECT_EQ("", capture.Take());
	EXPECT_TRUE(App().file_list.empty());
	EXPECT_FALSE(std::filesystem::exists(fHome.Desktop()));
	// One beep for the empty list and one for the missing Desktop.
	EXPECT_EQ(2u, Trace("\"beep\"").size());
}

// Query

TEST_F(ActionsTest, QueryWritesTheSavedQueryFileAndOpensIt)
{
	std::string file = fHome.Config() + "/Orvanta.Velorin.Query";

	BMessage rock = Command('quer', nullptr, {"Rock"});
	ConsoleCapture capture;
	App().Query(&rock);
	EXPECT_EQ("Query()\ntemp: 1\nFound genre in MESSAGE: Rock\n"
			+ Report("message->FindString(genre)\n", B_NAME_NOT_FOUND)
			+ "Query(): ('Audio:Genre'='Rock')\n",
		capture.Take());
	EXPECT_FALSE(rock.HasString("genre"));
	// The file has no content; the query is kept in the attributes checked next.
	EXPECT_EQ("", ReadWholeFile(file));
	EXPECT_EQ(std::string("application/x-vnd.Be-query\0", 27), Attribute(file, "BEOS:TYPE"));
	EXPECT_EQ(std::string("('Audio:Genre'='Rock')\0", 23), Attribute(file, "_trk/qrystr"));
	// The viewer bound in SetUp records its start, which shows that the saved file itself is what
	// gets opened.
	std::vector<Strings> starts = WaitForStarts(1);
	ASSERT_EQ(1u, starts.size());
	EXPECT_EQ((Strings{file}), starts[0]);

	// The second replaces the first, and a view state left on the file goes.
	ASSERT_EQ(0, setxattr(file.c_str(), "user._trk/viewstate_le", "vs", 2, 0));
	// The genres cover a plain word, an ampersand, apostrophes and an asterisk. In the predicate
	// the last two get a backslash, so that an apostrophe does not end the quoted value and the
	// asterisk is not a wildcard; the ampersand stays as it is.
	BMessage two = Command('quer', nullptr, {"Rock", "Drum & Bass", "Rock'n'Roll", "a*"});
	ConsoleCapture second;
	App().Query(&two);
	EXPECT_NE(std::string::npos, second.Take().find("Found genre in MESSAGE: Rock'n'Roll\n"));
	EXPECT_EQ(std::string("('Audio:Genre'='Rock')||('Audio:Genre'='Drum & Bass')||"
						  "('Audio:Genre'='Rock\\'n\\'Roll')||('Audio:Genre'='a\\*')")
			+ '\0',
		Attribute(file, "_trk/qrystr"));
	EXPECT_EQ("<none>", Attribute(file, "_trk/viewstate_le"));
	EXPECT_EQ(std::string("application/x-vnd.Be-query\0", 27), Attribute(file, "BEOS:TYPE"));
	// The record of the first start is still in the directory, so the second query brings the
	// count to 2.
	EXPECT_EQ(2u, WaitForStarts(2).size());
}

TEST_F(ActionsTest, QueryWithoutGenreBeepsAndKeepsTheEarlierFile)
{
	std::string file = fHome.Config() + "/Orvanta.Velorin.Query";
	BMessage rock = Command('quer', nullptr, {"Rock"});
	{
		// The block ends this capture before the next one begins, and keeps its lines out of the
		// text compared below.
		ConsoleCapture quiet;
		App().Query(&rock);
	}
	std::string before = Attribute(file, "_trk/qrystr");

	BMessage none = Command('quer', nullptr, {});
	ConsoleCapture capture;
	App().Query(&none);
	// Without a genre even the "temp:" count is not printed, so Query stops before it gets to the
	// file.
	EXPECT_EQ("Query()\n", capture.Take());
	EXPECT_EQ(before, Attribute(file, "_trk/qrystr"));
	EXPECT_EQ(1u, Trace("\"beep\"").size());
}

TEST_F(ActionsTest, QueryThatCannotCreateItsFileBeepsAfterItsConsoleLines)
{
	// The settings directory is a file: nothing can be created in it.
	std::filesystem::remove_all(fHome.Config());
	// A plain file now stands at the directory's path, which makes creation fail without relying
	// on permissions.
	fLibrary.AddFile(fHome.Config(), "not a directory");
	BMessage rock = Command('quer', nullptr, {"Rock"});
	ConsoleCapture capture;
	App().Query(&rock);
	std::string console = capture.Take();
	// The predicate is complete and printed before the file is created, so it appears even when
	// that fails. Nothing is opened afterwards.
	EXPECT_NE(std::string::npos, console.find("Query(): ('Audio:Genre'='Rock')\n"));
	EXPECT_EQ(1u, Trace("\"beep\"").size());
	EXPECT_TRUE(Trace("\"launch\"").empty());
}
