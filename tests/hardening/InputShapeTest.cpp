// Attribute values and file names of awkward shapes, end to end through the program's own
// actions on real files and a real index: both discoveries, track collection, what the
// player is started with, the playlist's bytes, and the saved query run once more.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <EntryRef.h>
#include <Errors.h>
#include <List.h>
#include <Message.h>
#include <Node.h>
#include <Path.h>
#include <Query.h>
#include <String.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "AppFixture.h"
#include "ConsoleCapture.h"

extern char** environ;

using Strings = std::vector<std::string>;

namespace {

const char kSoundPlay[] = "application/x-vnd.marcone-soundplay";

BMessage Command(uint32 what, const std::string& genre)
{
	BMessage message(what);
	message.AddString("playerAppSig", kSoundPlay);
	message.AddString("genre", genre.c_str());
	return message;
}

std::string Attribute(const std::string& path, const std::string& name)
{
	std::string value(65536, '\0');
	ssize_t size = getxattr(path.c_str(), ("user." + name).c_str(), value.data(), value.size());
	return size < 0 ? std::string("<none>") : value.substr(0, size_t(size));
}

// Text up to the first zero byte: how the program reads a genre value.
std::string AsText(const std::string& bytes)
{
	return bytes.substr(0, bytes.find('\0'));
}

Strings Sorted(Strings values)
{
	std::sort(values.begin(), values.end());
	return values;
}

// Every match of `predicate` on every volume that answers queries, as host paths.
Strings RunPredicate(const std::string& predicate)
{
	Strings paths;
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		EXPECT_EQ(B_OK, query.SetVolume(&volume));
		EXPECT_EQ(B_OK, query.SetPredicate(predicate.c_str())) << predicate;
		EXPECT_EQ(B_OK, query.Fetch()) << predicate;
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK)
			paths.push_back(BPath(&ref).Path());
	}
	return paths;
}

// Runs a program without a shell; its standard output, and its exit status in `status`.
std::string RunTool(const Strings& args, const std::string& scratch, int* status)
{
	std::string out = scratch + "/run.out";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	std::vector<char*> argv;
	for (const std::string& arg : args)
		argv.push_back(const_cast<char*>(arg.c_str()));
	argv.push_back(nullptr);
	pid_t pid = -1;
	*status = -1;
	if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
		int raw = 0;
		waitpid(pid, &raw, 0);
		*status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
	}
	posix_spawn_file_actions_destroy(&actions);
	return ReadWholeFile(out);
}

}  // namespace

class InputShape : public AppFixture {
protected:
	void SetUp() override
	{
		alarm(300);  // watchdog: a hang ends the binary instead of CI
		AppFixture::SetUp();
		fRecords = fHome.MakeDir("records");
		setenv("VELORIN_PLAYER_DIR", fRecords.c_str(), 1);
		fHome.WriteFile("home/.local/share/applications/soundplay.desktop",
			"[Desktop Entry]\nType=Application\nName=SoundPlay\nExec=" TEST_PLAYER " %F\n"
			"X-Bekit-Signature=application/x-vnd.marcone-soundplay\n");
		// The saved query is checked by running it again here; opening it starts nothing.
		fHome.WriteFile("home/.local/share/applications/queries.desktop",
			"[Desktop Entry]\nType=Application\nName=Queries\nExec=/bin/true %f\n"
			"MimeType=application/x-vnd.Be-query;\n");
		fVolume = fLibrary.AddVolume("music");
	}

	void TearDown() override
	{
		// Every started program reaped first: the reaper reads the environment when one
		// ends, and the next test's set-up writes it.
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (Trace("\"event\":\"exit\"").size() < Trace("\"event\":\"launch\"").size()
			&& std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		unsetenv("VELORIN_PLAYER_DIR");
		AppFixture::TearDown();
		alarm(0);
	}

	// A file of `name` in the volume whose Audio:Genre holds exactly `bytes`.
	std::string AddTrack(const std::string& name, const std::string& bytes)
	{
		std::string path = fLibrary.AddFile(fVolume + "/" + name);
		BNode node(path.c_str());
		EXPECT_EQ(ssize_t(bytes.size()),
			node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, bytes.data(), bytes.size()))
			<< path;
		return path;
	}

	// GetFiles for one genre: the collected references' paths, in collection order.
	Strings Collect(const std::string& genre)
	{
		BMessage message = Command('play', genre);
		ConsoleCapture quiet;
		App().GetFiles(&message);
		Strings paths;
		for (const entry_ref& ref : App().file_list)
			paths.push_back(BPath(&ref).Path());
		EXPECT_FALSE(message.HasString("genre"));
		return paths;
	}

	// Play of what `genre` collects: the argument list of the one player start.
	Strings Play(const std::string& genre)
	{
		std::filesystem::remove_all(fRecords);
		std::filesystem::create_directories(fRecords);
		Collect(genre);
		BMessage message = Command('play', genre);
		{
			ConsoleCapture capture;
			App().Play(&message);
			EXPECT_EQ(Report("launch SoundPlay: ", B_OK), capture.Take());
		}
		EXPECT_TRUE(App().file_list.empty());
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (std::chrono::steady_clock::now() < deadline) {
			for (const auto& entry : std::filesystem::directory_iterator(fRecords)) {
				if (entry.path().extension() != ".args")
					continue;
				std::string data = ReadWholeFile(entry.path().string());
				Strings args;
				size_t start = 0;
				for (size_t nul; (nul = data.find('\0', start)) != std::string::npos;
					 start = nul + 1)
					args.push_back(data.substr(start, nul - start));
				return args;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		ADD_FAILURE() << "the player was not started";
		return {};
	}

	// Playlist of what `genre` collects: the new playlist's bytes and the console.
	std::string Playlist(const std::string& genre, std::string* console)
	{
		std::filesystem::remove_all(fHome.Desktop());
		std::filesystem::create_directories(fHome.Desktop());
		Collect(genre);
		BMessage message = Command('list', genre);
		ConsoleCapture capture;
		App().List(&message);
		*console = capture.Take();
		EXPECT_TRUE(App().file_list.empty());
		return ReadWholeFile(fHome.Desktop() + "/SoundPlay playlist");
	}

	// Query of `genre`: the saved predicate (without its NUL), which it checks is stored
	// as one NUL-terminated text.
	std::string SavedPredicate(const std::string& genre)
	{
		BMessage message = Command('quer', genre);
		ConsoleCapture quiet;
		App().Query(&message);
		std::string stored = Attribute(fHome.Config() + "/Orvanta.Velorin.Query", "_trk/qrystr");
		EXPECT_FALSE(stored.empty());
		EXPECT_EQ('\0', stored.back());
		EXPECT_EQ(stored.size() - 1, stored.find('\0'));
		return stored.substr(0, stored.size() - 1);
	}

	std::string fRecords;
	std::string fVolume;
};

// Genre values

TEST_F(InputShape, EveryShapeOfGenreValueFindsExactlyItsOwnFilesThroughEveryAction)
{
	// Stored bytes, exactly. Decoys are values that a term whose escaping went wrong
	// would match too (as a pattern, or with a quote or backslash taken for syntax).
	const struct {
		const char* shape;
		std::string bytes;
	} kShapes[] = {
		{"empty, with its NUL", std::string("\0", 1)},
		{"empty, without a NUL", ""},
		{"without a terminating zero byte", "Unterminated"},
		{"long (2000 bytes)", std::string(1999, 'g') + "!" + std::string("\0", 1)},
		{"invalid UTF-8", std::string("\xff\xfe\xc3(Noise\x80", 10) + std::string("\0", 1)},
		{"control characters", std::string("Bell\a\x01\x1b[31mTab\t\x7f") + std::string("\0", 1)},
		{"a line feed", std::string("Two\nLines") + std::string("\0", 1)},
		{"single quotes", std::string("Rock'n'Roll") + std::string("\0", 1)},
		{"double quotes", std::string("Say \"Hi\"") + std::string("\0", 1)},
		{"a star", std::string("*") + std::string("\0", 1)},
		{"a question mark", std::string("?") + std::string("\0", 1)},
		{"brackets", std::string("[ab]") + std::string("\0", 1)},
		{"a backslash", std::string("back\\slash") + std::string("\0", 1)},
		{"every special character", std::string("'\"\\*?[]") + std::string("\0", 1)},
	};
	const Strings kDecoys = {"Rock", "a", "ab", "b", "backslash", "Say Hi", "Rock'n'Rolls",
		"Unterminated2"};

	// The text each file's value reads as, and the files of each text.
	std::map<std::string, Strings> filesOf;
	int n = 0;
	for (const auto& s : kShapes) {
		for (const char* side : {"a", "b"}) {
			std::string name = "shape-" + std::to_string(n) + side + ".mp3";
			filesOf[AsText(s.bytes)].push_back(AddTrack(name, s.bytes));
		}
		n++;
	}
	for (const std::string& decoy : kDecoys)
		filesOf[decoy].push_back(AddTrack("decoy-" + decoy + ".mp3", decoy + '\0'));
	// Stored as given, so every case below is what it says.
	EXPECT_EQ(kShapes[3].bytes, Attribute(fVolume + "/shape-3a.mp3", "Audio:Genre"));
	EXPECT_EQ("Unterminated", Attribute(fVolume + "/shape-2a.mp3", "Audio:Genre"));

	// Live discovery: every distinct non-empty text once, spelled as stored; the empty
	// values are reported with their byte counts and add nothing.
	{
		ConsoleCapture capture;
		App().InitQuery();
		std::string console = capture.Take();
		Strings expected;
		for (const auto& [text, files] : filesOf) {
			if (!text.empty())
				expected.push_back(text);
		}
		EXPECT_EQ(Sorted(expected), Sorted(Genres()));
		EXPECT_NE(std::string::npos,
			console.find("File: shape-0a.mp3\nGenre: \n" + Report("ReadAttr() ", 1)))
			<< console;
		EXPECT_NE(std::string::npos,
			console.find("File: shape-1a.mp3\nGenre: \n" + Report("ReadAttr() ", 0)))
			<< console;
		EXPECT_NE(std::string::npos, console.find("Genre added to genre-list: Two\nLines\n"));
	}

	// Table-driven discovery: only table names (Rock, among the decoys); the existence test
	// takes each value as plain text.
	App().genre_list.clear();
	{
		ConsoleCapture quiet;
		App().SimpleInitQuery();
	}
	EXPECT_EQ((Strings{"Rock"}), Genres());
	for (const auto& [text, files] : filesOf)
		EXPECT_TRUE(App().DoesGenreExist(text.c_str())) << text;
	for (const char* absent : {"R*", "Roc?", "[QR]ock", "back\\", "Say \\\"Hi\\\"", "Two"})
		EXPECT_FALSE(App().DoesGenreExist(absent)) << absent;

	// Each text through every action.
	for (const auto& [text, files] : filesOf) {
		SCOPED_TRACE("genre \"" + text + "\"");
		Strings collected = Collect(text);
		EXPECT_EQ(Sorted(files), Sorted(collected));
		App().file_list.clear();

		EXPECT_EQ(collected, Play(text));

		std::string console;
		std::string lines;
		for (const std::string& path : collected)
			lines += path + "\n";
		EXPECT_EQ(lines, Playlist(text, &console));
		EXPECT_EQ("", console);

		EXPECT_EQ(Sorted(files), Sorted(RunPredicate(SavedPredicate(text))));
	}
}

// The live discovery takes a value up to its first zero byte, so "Inside\0Junk" is listed
// as Inside; the index and the confirmation on the file take it so too, so Inside's box
// collects the file.
TEST_F(InputShape, AZeroByteInsideAValueIsTheSameGenreForDiscoveryAndCollection)
{
	std::string inside = AddTrack("inside.mp3", std::string("Inside\0Junk\0", 12));
	{
		ConsoleCapture quiet;
		App().InitQuery();
	}
	EXPECT_EQ((Strings{"Inside"}), Genres());
	EXPECT_TRUE(App().DoesGenreExist("Inside"));
	EXPECT_EQ((Strings{inside}), Collect("Inside"));
}

TEST_F(InputShape, AValueTooLongForTheFileSystemIsRefusedWholeAndNeverIndexed)
{
	// ext4 keeps a value in one block: 4 KB does not fit. The write must fail as a whole,
	// leaving neither a partial value nor an index row behind.
	std::string path = fLibrary.AddFile(fVolume + "/long.mp3");
	std::string value(4096, 'L');
	BNode node(path.c_str());
	ssize_t written =
		node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, value.c_str(), value.size() + 1);
	if (written == ssize_t(value.size() + 1))
		GTEST_SKIP() << "this file system holds 4 KB values";
	EXPECT_EQ(B_DEVICE_FULL, written);
	EXPECT_EQ("<none>", Attribute(path, "Audio:Genre"));
	EXPECT_TRUE(Collect(value).empty());
	EXPECT_TRUE(RunPredicate("('Audio:Genre'='*')").empty());
	ConsoleCapture quiet;
	App().InitQuery();
	EXPECT_TRUE(Genres().empty());
}

TEST_F(InputShape, AGenreWhoseSavedQueryCannotBeStoredKeepsTheEarlierQueryAndOpensNothing)
{
	// 4000 bytes fit on an audio file, but its term beside the query file's other
	// attributes does not fit ext4's one attribute block.
	std::string genre = std::string(4000, 'q');
	std::string track = AddTrack("long.mp3", genre + '\0');
	AddTrack("rock.mp3", std::string("Rock\0", 5));
	Strings collected = Collect(genre);
	EXPECT_EQ((Strings{track}), collected);
	App().file_list.clear();

	std::string file = fHome.Config() + "/Orvanta.Velorin.Query";
	SavedPredicate("Rock");
	std::string before = Attribute(file, "_trk/qrystr");
	ASSERT_EQ(1u, Trace("\"launch\"").size());
	ASSERT_EQ(0, setxattr(file.c_str(), "user._trk/viewstate_le", "vs", 2, 0));

	BMessage message = Command('quer', genre);
	{
		ConsoleCapture quiet;
		App().Query(&message);
	}
	std::string after = Attribute(file, "_trk/qrystr");
	if (after.size() == genre.size() + 21)
		GTEST_SKIP() << "this file system holds the whole predicate";
	// Nothing opened that would show Rock's files for this genre, the earlier query whole.
	EXPECT_EQ(before, after);
	EXPECT_EQ("vs", Attribute(file, "_trk/viewstate_le"));
	EXPECT_EQ(1u, Trace("\"launch\"").size());
	EXPECT_EQ(1u, Trace("\"beep\"").size());
}

// File names

TEST_F(InputShape, AwkwardFileNamesReachThePlayerThePlaylistAndTheSavedQueryIntact)
{
	const struct {
		const char* shape;
		std::string name;
	} kNames[] = {
		{"spaces", "  two  spaces .mp3"},
		{"quotes", "it's \"quoted\".mp3"},
		{"a line feed", "two\nlines.mp3"},
		{"invalid UTF-8", std::string("bad\xff\xfe\xc3(.mp3")},
		{"255 bytes", std::string(251, 'n') + ".mp3"},
		{"a leading dash", "--help.mp3"},
		{"a percent code", "100%25 %F %u.mp3"},
	};
	Strings paths;
	for (const auto& n : kNames) {
		paths.push_back(AddTrack(n.name, std::string("Names\0", 6)));
		EXPECT_TRUE(std::filesystem::exists(paths.back())) << n.shape;
	}
	ASSERT_EQ(255u, std::string(kNames[4].name).size());

	Strings collected = Collect("Names");
	EXPECT_EQ(Sorted(paths), Sorted(collected));
	App().file_list.clear();

	// The player gets every path as one argument, byte for byte.
	EXPECT_EQ(collected, Play("Names"));

	// The playlist: every path on a line of its own, except the one with a line feed, which
	// would stand on two lines and name other files; that one is reported instead.
	std::string console;
	std::string lines;
	std::string skipped;
	for (const std::string& path : collected) {
		if (path.find('\n') == std::string::npos)
			lines += path + "\n";
		else
			skipped = path;
	}
	ASSERT_FALSE(skipped.empty());
	EXPECT_EQ(lines, Playlist("Names", &console));
	std::string shown = skipped;
	shown.replace(shown.find('\n'), 1, "\\n");
	EXPECT_EQ("Skipped (line feed in path): " + shown + "\n", console);

	// The saved query finds every one of them again, in this process and in the query tool.
	std::string predicate = SavedPredicate("Names");
	EXPECT_EQ(Sorted(paths), Sorted(RunPredicate(predicate)));
	int status = -1;
	// Raw with -0, each path ended by a NUL; escaped on lines without it.
	std::string listed =
		RunTool({BEKIT_BIN_DIR "/query", "-0", "-d", fVolume, predicate}, fHome.Root(), &status);
	EXPECT_EQ(0, status);
	for (const std::string& path : paths)
		EXPECT_NE(std::string::npos, listed.find(path + '\0')) << path;
	EXPECT_EQ(paths.size(), size_t(std::count(listed.begin(), listed.end(), '\0')));
	listed = RunTool({BEKIT_BIN_DIR "/query", "-d", fVolume, predicate}, fHome.Root(), &status);
	EXPECT_EQ(0, status);
	EXPECT_EQ(paths.size(), size_t(std::count(listed.begin(), listed.end(), '\n')));
}
