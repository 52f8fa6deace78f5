// Links planted at the program's own names in the settings directory, and a FIFO at the
// saved query's: the settings temporary file and the saved query file are the program's
// own, so nothing is ever written through what stands there, and no file elsewhere changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Errors.h>
#include <File.h>
#include <Message.h>

#include "AppFixture.h"
#include "ConsoleCapture.h"
#include "SettingsFile.h"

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

// A link (or a FIFO) at the saved query's name is not the program's file: it is replaced
// by a new empty file that carries the query, and that file is opened.
TEST_F(PlantedLink, ASavedQueryNameThatIsNotARegularFileIsReplacedByANewFile)
{
	const std::string query = fHome.Config() + "/Orvanta.Velorin.Query";
	const struct {
		const char* what;
		bool link;
	} cases[] = {
		{"a link to another file", true},
		{"a FIFO", false},
	};
	size_t launches = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove(query);
		if (c.link)
			std::filesystem::create_symlink(fVictim, query);
		else
			ASSERT_EQ(0, mkfifo(query.c_str(), 0600));
		BMessage rock(uint32('quer'));
		rock.AddString("genre", "Rock");
		{
			ConsoleCapture quiet;
			App().Query(&rock);
		}

		EXPECT_EQ("my notes\n", ReadWholeFile(fVictim));
		EXPECT_EQ("<none>", Attribute(fVictim, "BEOS:TYPE"));
		EXPECT_EQ("<none>", Attribute(fVictim, "_trk/qrystr"));
		ASSERT_TRUE(IsRegularFile(query));
		EXPECT_EQ("", ReadWholeFile(query));
		EXPECT_EQ(std::string("application/x-vnd.Be-query\0", 27), Attribute(query, "BEOS:TYPE"));
		EXPECT_EQ(std::string("('Audio:Genre'='Rock')\0", 23), Attribute(query, "_trk/qrystr"));
		EXPECT_TRUE(Trace("\"beep\"").empty());
		std::vector<std::string> launched = Trace("\"event\":\"launch\"");
		ASSERT_EQ(++launches, launched.size());
		EXPECT_NE(std::string::npos, launched.back().find("\"file\":\"" + query + "\""))
			<< launched.back();
	}
}
