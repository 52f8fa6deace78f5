// The index directory ($XDG_DATA_HOME/bekit) and its databases, planted or left open by
// someone else, as the real tools meet them: mkindex (which creates what is missing) and
// query are refused with a message naming the file and the fault, and nothing there, nor
// anything a link points to, is changed. A fresh home gets a private directory and
// database whatever the umask. Files of another user need root to plant (chown); those
// cases are skipped otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "TempHome.h"
#include "VolumeTable.h"

namespace {

const std::string kBin = BEKIT_BIN_DIR;
const uid_t kOtherUid = 4242;

struct Home {
	TempHome home;
	std::string music = home.MakeDir("music");
	std::string directory = home.Data() + "/bekit";
	std::string database;
	std::string elsewhere = home.MakeDir("elsewhere");

	Home()
	{
		home.WriteFile("home/.config/bekit/volumes", music + "\n");
		home.WriteFile("music/r.mp3", "x");
		database = bekit::VolumeTable::Current()->ForPath(music)->database;
	}
};

// Every name below `root` (links not followed) with its type, owner, mode and content.
std::string Describe(const std::string& root)
{
	std::string text;
	std::error_code ignored;
	std::vector<std::string> paths = {root};
	for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
		 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
		paths.push_back(it->path().string());
	for (const std::string& path : paths) {
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		text += path + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
		if (S_ISREG(st.st_mode))
			text += " [" + ReadWholeFile(path) + "]";
		if (S_ISLNK(st.st_mode))
			text += " -> " + std::filesystem::read_symlink(path).string();
		text += "\n";
	}
	return text;
}

void Plant(const std::string& path, mode_t mode, uid_t owner = geteuid())
{
	std::ofstream(path) << "";
	chmod(path.c_str(), mode);
	ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
}

}  // namespace

TEST(IndexDirectoryFault, PlantedOrOpenDirectoriesAndDatabasesAreRefusedUntouched)
{
	const struct {
		const char* what;
		bool otherUser;
		std::function<void(Home&)> plant;
		bool databaseAtFault;  // else the directory is
		const char* reason;
	} cases[] = {
		{"another user's empty database, open to all", true,
			[](Home& h) {
				mkdir(h.directory.c_str(), 0700);
				Plant(h.database, 0666, kOtherUid);
			},
			true, "belongs to uid 4242"},
		{"a database others may read", false,
			[](Home& h) {
				mkdir(h.directory.c_str(), 0700);
				Plant(h.database, 0644);
			},
			true, "is open to others (mode 0644"},
		{"a database name linked to another file", false,
			[](Home& h) {
				mkdir(h.directory.c_str(), 0700);
				Plant(h.elsewhere + "/victim", 0644);
				std::ofstream(h.elsewhere + "/victim") << "keep me";
				symlink((h.elsewhere + "/victim").c_str(), h.database.c_str());
			},
			true, "is a symbolic link"},
		{"a dangling link at the database name", false,
			[](Home& h) {
				mkdir(h.directory.c_str(), 0700);
				symlink((h.elsewhere + "/made").c_str(), h.database.c_str());
			},
			true, "is a symbolic link"},
		// A database waits in each faulty directory, so that query has one to refuse too.
		{"the directory linked to another directory", false,
			[](Home& h) {
				symlink(h.elsewhere.c_str(), h.directory.c_str());
				Plant(h.database, 0600);
			},
			false, "is a symbolic link"},
		{"a directory others may write to", false,
			[](Home& h) {
				mkdir(h.directory.c_str(), 0777);
				chmod(h.directory.c_str(), 0777);
				Plant(h.database, 0600);
			},
			false, "is open to others (mode 0777"},
		{"another user's directory", true,
			[](Home& h) {
				mkdir(h.directory.c_str(), 0700);
				Plant(h.database, 0600);
				ASSERT_EQ(chown(h.directory.c_str(), kOtherUid, kOtherUid), 0);
			},
			false, "belongs to uid 4242"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.otherUser && geteuid() != 0) {
			printf("skipped (planting another user's file needs root): %s\n", c.what);
			continue;
		}
		Home h;
		c.plant(h);
		std::string before = Describe(h.home.Data()) + Describe(h.elsewhere);
		std::string named = c.databaseAtFault ? h.database : h.directory;

		std::string out, errors;
		EXPECT_NE(RunToEnd({kBin + "/mkindex", "-d", h.music, "Audio:Genre"}, &out, &errors), 0);
		EXPECT_NE(errors.find(named + " " + c.reason), std::string::npos) << errors;
		EXPECT_NE(
			RunToEnd({kBin + "/query", "-d", h.music, "Audio:Genre == \"Rock\""}, &out, &errors),
			0);
		EXPECT_NE(errors.find(named + " " + c.reason), std::string::npos) << errors;
		EXPECT_EQ(out, "");
		EXPECT_EQ(Describe(h.home.Data()) + Describe(h.elsewhere), before);
	}
}

TEST(IndexDirectoryFault, AFreshHomeGetsAPrivateDirectoryAndDatabaseWhateverTheUmask)
{
	Home h;
	mode_t saved = umask(0);
	std::string out, errors;
	int status = RunToEnd({kBin + "/mkindex", "-d", h.music, "Audio:Genre"}, &out, &errors);
	umask(saved);
	ASSERT_EQ(status, 0) << errors;
	struct stat st;
	ASSERT_EQ(lstat(h.directory.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(st.st_mode & 07777, 0700u);
	ASSERT_EQ(lstat(h.database.c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(st.st_mode & 07777, 0600u);
	EXPECT_EQ(
		RunToEnd({kBin + "/addattr", "Audio:Genre", "Rock", h.music + "/r.mp3"}, &out, &errors), 0)
		<< errors;
	EXPECT_EQ(RunToEnd({kBin + "/query", "-d", h.music, "Audio:Genre == \"Rock\""}, &out, &errors),
		0)
		<< errors;
	EXPECT_EQ(out, h.music + "/r.mp3\n");
}
