// Links planted at the program's own names in the settings directory, and a FIFO at the
// saved query's: the settings temporary file and the saved query file are the program's
// own, so nothing is ever written through what stands there, and no file elsewhere changes.
// And links planted in a shared library that root tags: nothing is written through them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Errors.h>
#include <File.h>
#include <Message.h>

#include "AppFixture.h"
#include "AudioFixtures.h"
#include "ConsoleCapture.h"
#include "ProgramRun.h"
#include "SettingsFile.h"
#include "TempHome.h"
#include "Unprivileged.h"

namespace {

std::string Attribute(const std::string& path, const std::string& name)
{
	char buffer[4096];
	ssize_t size = getxattr(path.c_str(), ("user." + name).c_str(), buffer, sizeof buffer);
	return size < 0 ? std::string("<none>") : std::string(buffer, size_t(size));
}

bool IsRegularFile(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

class PlantedLink : public AppFixture {
protected:
	void SetUp() override
	{
		AppFixture::SetUp();
		fRecords = fHome.MakeDir("records");
		setenv("VELORIN_PLAYER_DIR", fRecords.c_str(), 1);
		// Saved queries open in the recorder: the real viewer would stay up after the test.
		fHome.WriteFile("home/.local/share/applications/viewer.desktop",
			"[Desktop Entry]\nType=Application\nName=viewer\nExec=" TEST_PLAYER
			" %F\nMimeType=application/x-vnd.Be-query;\n");
		// Another file of the user's, which a planted link points to.
		fVictim = fHome.WriteFile("home/notes.txt", "my notes\n");
	}

	void TearDown() override
	{
		unsetenv("VELORIN_PLAYER_DIR");
		AppFixture::TearDown();
	}

	std::string fRecords;
	std::string fVictim;
};

TEST_F(PlantedLink, TheSettingsTemporaryNameIsNeverWrittenThrough)
{
	const std::string temporary = fHome.Config() + "/.Orvanta.Velorin.new";
	const std::string settings = fHome.Config() + "/Orvanta.Velorin";
	const std::string nowhere = fHome.Root() + "/home/created-through-a-link";
	const struct {
		const char* what;
		std::string target;
	} cases[] = {
		{"a link to another file", fVictim},
		{"a dangling link", nowhere},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove(temporary);
		std::filesystem::create_symlink(c.target, temporary);
		BMessage message;
		message.AddInt8("player", 1);
		EXPECT_EQ(B_OK, SettingsFile::Write(message));

		EXPECT_EQ("my notes\n", ReadWholeFile(fVictim));
		EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
		EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
		EXPECT_TRUE(IsRegularFile(settings));
		BMessage read;
		SettingsFile::Read(&read);
		int8 player = -1;
		EXPECT_EQ(B_OK, read.FindInt8("player", &player));
		EXPECT_EQ(1, player);
	}
}

// A link at the saved query's name (symbolic, or a second name of another file) is not the
// program's file: it is replaced by a new empty file that carries the query, and that file
// is opened. A FIFO, a socket or a device there is left as it is, unopened: a beep, nothing
// written, nothing opened.
TEST_F(PlantedLink, ASavedQueryNameHoldingALinkIsReplacedAndAnyOtherNodeIsLeftAlone)
{
	const std::string query = fHome.Config() + "/Orvanta.Velorin.Query";
	enum Kind { kSymbolic, kHard, kFifo, kSocket, kDevice };
	const struct {
		const char* what;
		Kind kind;
	} cases[] = {
		{"a symbolic link to another file", kSymbolic},
		{"a hard link to another file", kHard},
		{"a FIFO", kFifo},
		{"a socket", kSocket},
		{"a device", kDevice},
	};
	size_t launches = 0;
	size_t beeps = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove(query);
		int socketFd = -1;
		switch (c.kind) {
			case kSymbolic: std::filesystem::create_symlink(fVictim, query); break;
			case kHard: std::filesystem::create_hard_link(fVictim, query); break;
			case kFifo: ASSERT_EQ(0, mkfifo(query.c_str(), 0600)); break;
			case kSocket: {
				socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
				sockaddr_un address{};
				address.sun_family = AF_UNIX;
				ASSERT_LT(query.size(), sizeof address.sun_path);
				strcpy(address.sun_path, query.c_str());
				ASSERT_EQ(0, bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address));
				break;
			}
			case kDevice:
				// Only root makes device nodes; a user's run has the other cases.
				if (mknod(query.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
					continue;
				break;
		}
		struct stat before;
		ASSERT_EQ(0, lstat(query.c_str(), &before));
		BMessage rock(uint32('quer'));
		rock.AddString("genre", "Rock");
		{
			ConsoleCapture quiet;
			App().Query(&rock);
		}
		if (socketFd >= 0)
			close(socketFd);

		EXPECT_EQ("my notes\n", ReadWholeFile(fVictim));
		EXPECT_EQ("<none>", Attribute(fVictim, "BEOS:TYPE"));
		EXPECT_EQ("<none>", Attribute(fVictim, "_trk/qrystr"));
		std::vector<std::string> launched = Trace("\"event\":\"launch\"");
		if (c.kind == kSymbolic || c.kind == kHard) {
			ASSERT_TRUE(IsRegularFile(query));
			EXPECT_EQ("", ReadWholeFile(query));
			EXPECT_EQ(std::string("application/x-vnd.Be-query\0", 27),
				Attribute(query, "BEOS:TYPE"));
			EXPECT_EQ(std::string("('Audio:Genre'='Rock')\0", 23), Attribute(query, "_trk/qrystr"));
			EXPECT_EQ(beeps, Trace("\"beep\"").size());
			ASSERT_EQ(++launches, launched.size());
			EXPECT_NE(std::string::npos, launched.back().find("\"file\":\"" + query + "\""))
				<< launched.back();
		} else {
			struct stat after;
			ASSERT_EQ(0, lstat(query.c_str(), &after));
			EXPECT_EQ(before.st_ino, after.st_ino);
			EXPECT_EQ(before.st_mode, after.st_mode);
			EXPECT_EQ(++beeps, Trace("\"beep\"").size());
			EXPECT_EQ(launches, launched.size());
		}
	}
}

// A shared library that root tags (by hand, and through the keeper's watch) where user B may
// write one folder and user A keeps a private file elsewhere: a link B plants in the library
// must never make root write A's file.
class PlantedLinkInALibrary : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (!Unprivileged::Needed())
			GTEST_SKIP() << "needs root, to give the folders to two other users";
		unsetenv("BEKIT_INDEXD");
		uid_t a = Unprivileged::ThrowawayId();
		uid_t b = a - 1;
		while (getpwuid(b) != nullptr || getgrgid(b) != nullptr)
			b--;
		chmod(fHome.Root().c_str(), 0755);
		fLibrary = fHome.MakeDir("lib");
		chmod(fLibrary.c_str(), 0755);
		fHome.WriteFile("home/.config/bekit/volumes", fLibrary + "\n");
		std::string tag = AudioFixtures::Id3v2(4, {{"TCON", {"Rock"}}, {"TIT2", {"Song"}}});
		fSong = fHome.Root() + "/song.mp3";
		AudioFixtures::WriteMp3(fSong, tag);
		fHome.MakeDir("a/private");
		fDiary = fHome.Root() + "/a/private/diary.mp3";
		AudioFixtures::WriteMp3(fDiary, tag);
		fHome.MakeDir("lib/drop");
		fA = std::make_unique<Unprivileged>(fHome.Root() + "/a", a);
		fB = std::make_unique<Unprivileged>(fLibrary + "/drop", b);
		chmod((fHome.Root() + "/a").c_str(), 0700);
		chmod((fHome.Root() + "/a/private").c_str(), 0700);
		chmod(fDiary.c_str(), 0600);
	}

	void TearDown() override { Tool({"bekit-indexd", "--stop"}); }

	ProgramRun Tool(std::vector<std::string> args)
	{
		std::string name = args.front();
		args.erase(args.begin());
		return ProgramRun::Tool(name, args, fHome.Root());
	}

	// Runs a shell command as B, in B's folder.
	int AsB(const std::string& command)
	{
		Unprivileged::Output run = fB->Run({"sh", "-c", command}, {"PATH=/usr/bin:/bin"});
		EXPECT_EQ(0, run.status) << command << "\n" << run.text;
		return run.status;
	}

	bool Tagged(const std::string& path)
	{
		char buffer[64];
		return getxattr(path.c_str(), "user.Audio:Genre", buffer, sizeof buffer) >= 0;
	}

	TempHome fHome{Unprivileged::HomeBase()};
	std::string fLibrary, fSong, fDiary;
	std::unique_ptr<Unprivileged> fA, fB;
};

TEST_F(PlantedLinkInALibrary, RootsTagwrightNamesTheLinkAndWritesNothingThroughIt)
{
	std::filesystem::copy_file(fSong, fLibrary + "/song.mp3");
	// Open to all by its mode, but in A's 0700 folder: B cannot reach it.
	std::string open = fHome.Root() + "/a/private/open.mp3";
	std::filesystem::copy_file(fSong, open);
	chmod(open.c_str(), 0666);
	// B's own file, and a link to it inside the tree: that one is B's to have tagged.
	AsB("cp " + fSong + " own.mp3 && ln -s own.mp3 own-link.mp3 && ln -s " + fDiary
		+ " mine.mp3 && ln -s " + open + " reach.mp3");
	const struct {
		const char* what;
		std::vector<std::string> args;
		std::string link, target;
		const char* says;
	} cases[] = {
		{"the tree", {"tagwright", "-r", fLibrary}, "mine.mp3", fDiary, "outside "},
		{"the link named", {"tagwright", fLibrary + "/drop/mine.mp3"}, "mine.mp3", fDiary,
			"may not write"},
		{"a link to a file its owner cannot reach", {"tagwright", fLibrary + "/drop/reach.mp3"},
			"reach.mp3", open, "may not write"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ProgramRun run = Tool(c.args);
		EXPECT_EQ(1, run.status) << run.out << run.err;
		EXPECT_NE(std::string::npos,
			run.err.find(fLibrary + "/drop/" + c.link + ": a symbolic link to " + c.target))
			<< run.err;
		EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
		EXPECT_FALSE(Tagged(c.target));
	}
	EXPECT_TRUE(Tagged(fLibrary + "/song.mp3"));
	EXPECT_TRUE(Tagged(fLibrary + "/drop/own.mp3"));
	// A's files are untouched: not one attribute was written.
	char buffer[256];
	EXPECT_LT(listxattr(fDiary.c_str(), buffer, sizeof buffer), 1);
	EXPECT_LT(listxattr(open.c_str(), buffer, sizeof buffer), 1);
}

TEST_F(PlantedLinkInALibrary, RootsKeeperWritesNothingThroughALinkPlantedInTheWatchedFolder)
{
	ASSERT_EQ(0, Tool({"mkindex", "-d", fLibrary, "Audio:Genre"}).status);
	ASSERT_EQ(0, Tool({"tagwright", "--watch", fLibrary + "/drop"}).status);
	// Moved in whole, as a finished download is: a link, and a folder holding one.
	AsB("ln -s " + fDiary + " .part && mv .part mine.mp3 && mkdir .new && ln -s " + fDiary
		+ " .new/album.mp3 && mv .new album");
	// Then a song the keeper does tag: once it is in the index, the links have had their turn.
	AsB("cp " + fSong + " .part && mv .part zz-song.mp3");
	bool found = false;
	for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		 !found && std::chrono::steady_clock::now() < deadline;) {
		ProgramRun query = Tool({"query", "-d", fLibrary, "Audio:Genre == Rock"});
		found = query.out.find("zz-song.mp3") != std::string::npos;
		if (!found)
			usleep(100 * 1000);
	}
	ASSERT_TRUE(found);
	EXPECT_EQ(0, Tool({"bekit-indexd", "--stop"}).status);
	EXPECT_TRUE(Tagged(fLibrary + "/drop/zz-song.mp3"));
	EXPECT_FALSE(Tagged(fDiary));
}
