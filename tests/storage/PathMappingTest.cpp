// Paths under /boot/home land in the mapped host directories.
#include <filesystem>

#include <gtest/gtest.h>

#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>
#include <TempHome.h>

#include "PathMapping.h"

// Checks the path translation at each level a caller can meet it: MapPath itself, then BPath,
// BFile and BEntry, which apply it to the names they are given, and find_directory, which answers
// with mapped directories. Every test makes a TempHome first, because the mapping follows the home
// in force at the time of the call and the expected strings are built from that object. The
// expected results are therefore host paths below a temporary directory, except where the input or
// the desktop setting names a place elsewhere.
TEST(PathMapping, MapsTheWellKnownTreesAndLeavesOtherPathsAlone)
{
	TempHome home;
	// Trees match by whole path components: "/boot/homework/x" is not below /boot/home and
	// "Desktopper" is not the desktop. The longest tree wins, so "config/settings" goes to
	// Config() while "config" alone stays an ordinary entry of the home. Repeated and trailing
	// slashes do not count.
	struct Case {
		const char* input;
		std::string expected;
	} cases[] = {
		{"/boot/home", home.Home()},
		{"/boot/home/", home.Home()},
		{"/boot/home/music/a b.mp3", home.Home() + "/music/a b.mp3"},
		{"/boot/home/config/settings", home.Config()},
		{"/boot/home/config/settings/Orvanta.Velorin", home.Config() + "/Orvanta.Velorin"},
		{"/boot/home//config//settings/x", home.Config() + "/x"},
		{"/boot/home/config", home.Home() + "/config"},
		{"/boot/home/Desktop", home.Desktop()},
		{"/boot/home/Desktop/list.m3u", home.Desktop() + "/list.m3u"},
		{"/boot/homework/x", "/boot/homework/x"},
		{"/boot/home/Desktopper", home.Home() + "/Desktopper"},
		{"/etc/passwd", "/etc/passwd"},
		{"relative/path", "relative/path"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(bekit::MapPath(c.input), c.expected) << c.input;
}

TEST(PathMapping, DesktopFollowsUserDirsAndTheEnvironmentOfEachCall)
{
	TempHome home;
	home.WriteFile("home/.config/user-dirs.dirs",
		"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
	// $HOME in the file stands for the temporary home. The file is then rewritten with an absolute
	// directory, which is taken as it is; an answer remembered from this first call would fail the
	// next check.
	EXPECT_EQ(bekit::MapPath("/boot/home/Desktop/a"), home.Home() + "/Schreibtisch/a");
	home.WriteFile("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
	EXPECT_EQ(bekit::MapPath("/boot/home/Desktop"), "/srv/desk");
	{
		// The inner home takes over while it lives, and its destruction has to bring the outer one
		// back for the last check.
		TempHome other;
		EXPECT_EQ(bekit::MapPath("/boot/home/x"), other.Home() + "/x");
	}
	EXPECT_EQ(bekit::MapPath("/boot/home/x"), home.Home() + "/x");
}

TEST(PathMapping, PathsAndFilesOfTheKitUseHostPaths)
{
	TempHome home;
	// The directory ends in a slash, yet the joined path must hold just one before the leaf.
	BPath path("/boot/home/config/settings/", "Orvanta.Velorin.Query");
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_STREQ(path.Path(), (home.Config() + "/Orvanta.Velorin.Query").c_str());
	EXPECT_STREQ(path.Leaf(), "Orvanta.Velorin.Query");

	// Without normalizing, ".." stays in the mapped path; with it, "a/.." cancels out and leaves
	// "/b" below the home. An absolute leaf is refused.
	BPath kept("/boot/home/a/../b", nullptr, false);
	EXPECT_STREQ(kept.Path(), (home.Home() + "/a/../b").c_str());
	BPath normalized("/boot/home/a/../b", nullptr, true);
	EXPECT_STREQ(normalized.Path(), (home.Home() + "/b").c_str());
	EXPECT_EQ(BPath("/boot/home", "/absolute").InitCheck(), B_BAD_VALUE);

	ASSERT_EQ(path.Append("sub"), B_OK);
	EXPECT_STREQ(path.Path(), (home.Config() + "/Orvanta.Velorin.Query/sub").c_str());

	// A file created by its mapped name exists under the host directory.
	BFile file("/boot/home/Desktop/list", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(std::filesystem::exists(home.Desktop() + "/list"));
	// The entry is opened by its unmapped name but reports the host path.
	BEntry entry("/boot/home/Desktop/list");
	BPath fromEntry;
	ASSERT_EQ(entry.GetPath(&fromEntry), B_OK);
	EXPECT_STREQ(fromEntry.Path(), (home.Desktop() + "/list").c_str());
}

TEST(FindDirectory, AnswersTheMappedDirectories)
{
	TempHome home;
	struct Case {
		directory_which which;
		std::string expected;
	} cases[] = {
		{B_COMMON_SETTINGS_DIRECTORY, home.Config()},
		{B_USER_SETTINGS_DIRECTORY, home.Config()},
		{B_USER_DIRECTORY, home.Home()},
		{B_DESKTOP_DIRECTORY, home.Desktop()},
	};
	for (const Case& c : cases) {
		BPath path;
		ASSERT_EQ(find_directory(c.which, &path, false, nullptr), B_OK) << c.which;
		EXPECT_STREQ(path.Path(), c.expected.c_str()) << c.which;
	}
	BPath path;
	EXPECT_EQ(find_directory(directory_which(4242), &path), B_BAD_VALUE);

	// With create, a missing settings directory is made.
	std::filesystem::remove_all(home.Config());
	ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_OK);
	EXPECT_TRUE(std::filesystem::is_directory(home.Config()));
}
