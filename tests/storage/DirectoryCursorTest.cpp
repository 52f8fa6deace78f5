// The directory cursor of tree walks: listing, entering and leaving, above and below the
// depth to which it holds its ancestors open.
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Errors.h>
#include <TempHome.h>

#include "DirectoryCursor.h"

using bekit::DirectoryCursor;

namespace {

std::vector<std::string> Names(DirectoryCursor& cursor)
{
	std::vector<DirectoryCursor::Entry> entries;
	std::vector<std::string> names;
	if (cursor.List(&entries) != B_OK)
		return {"(failed)"};
	for (const DirectoryCursor::Entry& entry : entries)
		names.push_back(entry.name + (entry.type == DT_DIR ? "/" : ""));
	return names;
}

}  // namespace

// Down a chain deeper than the held ancestors and back: every directory lists the same
// entries, in name order, however often and after coming back to it.
TEST(DirectoryCursor, ListsTheSameEntriesOnTheWayDownAndBackUp)
{
	TempHome home;
	const size_t depth = DirectoryCursor::kHeldParents + 6;
	std::string path = home.MakeDir("tree");
	for (size_t level = 0; level < depth; level++) {
		home.WriteFile(path.substr(home.Root().size() + 1) + "/b.mp3");
		home.WriteFile(path.substr(home.Root().size() + 1) + "/a.mp3");
		path += "/d";
	}
	home.MakeDir(path.substr(home.Root().size() + 1));

	DirectoryCursor cursor;
	ASSERT_EQ(B_OK, cursor.Open(home.Root() + "/tree"));
	const std::vector<std::string> expected{"a.mp3", "b.mp3", "d/"};
	for (size_t level = 0; level < depth; level++) {
		ASSERT_EQ(expected, Names(cursor)) << "going down, level " << level;
		ASSERT_EQ(expected, Names(cursor)) << "listed again, level " << level;
		ASSERT_EQ(B_OK, cursor.Enter("d")) << level;
	}
	EXPECT_TRUE(Names(cursor).empty());
	for (size_t level = depth; level-- > 0;) {
		ASSERT_EQ(B_OK, cursor.Leave()) << "coming back, level " << level;
		ASSERT_EQ(expected, Names(cursor)) << "coming back, level " << level;
	}
	EXPECT_EQ(B_ENTRY_NOT_FOUND, cursor.Leave());
	EXPECT_NE(B_OK, cursor.Enter("a.mp3"));
	EXPECT_EQ(B_OK, cursor.Enter("d"));
}

// A directory moved away while the walk is in it: within the held ancestors the walk comes
// back to the directory it left; beyond them ".." is another directory now, which Leave
// says, and the cursor stands nowhere after it.
TEST(DirectoryCursor, LeavingADirectoryMovedDuringTheWalk)
{
	struct Case {
		size_t depth;  // of the directory that moves
		bool comesBack;
	};
	for (Case c : {Case{1, true}, Case{DirectoryCursor::kHeldParents, true},
			 Case{DirectoryCursor::kHeldParents + 2, false}}) {
		TempHome home;
		std::string relative = "tree";
		for (size_t level = 0; level < c.depth; level++)
			relative += "/d";
		home.MakeDir(relative);
		home.WriteFile(relative.substr(0, relative.size() - 2) + "/z.mp3");
		home.MakeDir("elsewhere");

		DirectoryCursor cursor;
		ASSERT_EQ(B_OK, cursor.Open(home.Root() + "/tree"));
		for (size_t level = 0; level < c.depth; level++)
			ASSERT_EQ(B_OK, cursor.Enter("d"));
		std::string moved = home.Root() + "/" + relative;
		ASSERT_EQ(0, rename(moved.c_str(), (home.Root() + "/elsewhere/d").c_str()));
		if (c.comesBack) {
			EXPECT_EQ(B_OK, cursor.Leave()) << c.depth;
			EXPECT_EQ(std::vector<std::string>{"z.mp3"}, Names(cursor)) << c.depth;
		} else {
			EXPECT_EQ(B_ENTRY_NOT_FOUND, cursor.Leave()) << c.depth;
			EXPECT_EQ(std::vector<std::string>{"(failed)"}, Names(cursor)) << c.depth;
			EXPECT_EQ(B_ENTRY_NOT_FOUND, cursor.Leave()) << c.depth;
		}
	}
}
