// The viewer's window driven as a user would, on the headless display: what it lists, and
// that Enter and a double-click open the chosen file with its preferred application.
#include <Application.h>
#include <Clipboard.h>
#include <Message.h>
#include <InterfaceDefs.h>
#include <ListView.h>
#include <Entry.h>
#include <Node.h>
#include <OS.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <dirent.h>
#include <thread>

#include <AccessibleNode.h>

#include "AccessibleTree.h"
#include "ColumnHeader.h"
#include "MatchRow.h"
#include "QueryLibrary.h"
#include "QueryWindow.h"
#include "StatusView.h"
#include "UiTest.h"

namespace {

using namespace bekit::uitest;

// Each test tags its tracks first, then calls Open, which stores the window in fWindow; Rows,
// Status and TearDown all work on that pointer, so a test that closes the window itself must set
// it back to null.
class QueryWindowTest : public QueryLibrary {
protected:
	static void SetUpTestSuite()
	{
		UseHeadlessDisplay();
		// One BApplication serves the whole process, since a process can have only one and windows
		// need it to exist. It is created after the headless display is chosen and is never
		// deleted.
		static BApplication* app = new BApplication("application/x-vnd.bekit-query-viewer-test");
		(void)app;
	}

	void SetUp() override
	{
		QueryLibrary::SetUp();
		fRecords = fHome.MakeDir("records");
		setenv("BEKIT_RECORDER_DIR", fRecords.c_str(), 1);
		// The player the tracks' type prefers: it records what it was asked to open.
		fHome.WriteFile("home/.local/share/applications/test-player.desktop",
			std::string("[Desktop Entry]\nType=Application\nName=Player\nExec=") + RECORDER
				+ " %F\nMimeType=audio/x-test;\nX-Bekit-Signature=application/x-vnd.test-player\n");
	}

	void TearDown() override
	{
		// Quit must be called with the window locked and deletes it, so there is no unlock
		// afterwards.
		if (fWindow && fWindow->Lock())
			fWindow->Quit();
		unsetenv("BEKIT_RECORDER_DIR");
	}

	std::string TypedTrack(int volume, const std::string& name)
	{
		std::string path = Track(volume, name, "Rock");
		BNode node(path.c_str());
		// The size counts the NUL: audio/x-test has 12 characters, so 13 bytes are written. This
		// type is what ties the track to the player's MimeType entry.
		node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "audio/x-test", 13);
		return path;
	}

	QueryWindow* Open(const std::string& file)
	{
		// The previous window is not closed here, so a test that opens several has to quit each
		// one before the next call.
		fWindow = new QueryWindow(BRect(50, 50, 650, 450), file.c_str());
		fWindow->Show();
		EXPECT_TRUE(WaitIdle(fWindow));
		return fWindow;
	}

	// The arguments of every recorder run so far (each run's list, run by run).
	std::vector<std::vector<std::string>> Opened(size_t atLeast)
	{
		std::vector<std::vector<std::string>> runs;
		// Recorder runs are separate from the test, so the directory is polled up to 500 times
		// with 10 ms pauses, about five seconds. On timeout whatever was found is returned, and
		// the caller has to check the count.
		for (int i = 0; i < 500; i++) {
			// Each pass reads the directory afresh; without the clear, a run seen in two passes
			// would count twice.
			runs.clear();
			if (DIR* d = opendir(fRecords.c_str())) {
				while (dirent* e = readdir(d)) {
					std::string name = e->d_name;
					if (name.size() > 5 && name.compare(name.size() - 5, 5, ".args") == 0) {
						std::string data = ReadWholeFile(fRecords + "/" + name);
						// Keeps the text up to the first NUL as the run's one entry, or the whole
						// file if it holds none. Runs come in readdir order, which need not be the
						// order they happened in.
						runs.push_back({data.substr(0, data.find('\0'))});
					}
				}
				closedir(d);
			}
			if (runs.size() >= atLeast)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return runs;
	}

	std::vector<std::string> Rows()
	{
		std::vector<std::string> rows;
		// The window's own thread can change the list, so it is read under the window's lock. The
		// paths come back in display order, and a missing list gives an empty result.
		fWindow->Lock();
		auto* list = dynamic_cast<BListView*>(fWindow->FindView("matches"));
		for (int32 i = 0; list && i < list->CountItems(); i++)
			rows.push_back(static_cast<MatchRow*>(list->ItemAt(i))->Match().path);
		fWindow->Unlock();
		return rows;
	}

	std::string Status()
	{
		fWindow->Lock();
		auto* status = dynamic_cast<StatusView*>(fWindow->FindView("status"));
		std::string text = status ? status->Text() : "";
		fWindow->Unlock();
		return text;
	}

	std::string fRecords;
	QueryWindow* fWindow = nullptr;
};

TEST_F(QueryWindowTest, ListsEveryMatchAndOpensTheChosenOne)
{
	std::string a = TypedTrack(1, "a.mp3");
	// The space and the apostrophe check that such a name reaches the player whole, as one
	// argument.
	std::string b = TypedTrack(1, "b one's.mp3");
	std::string c = TypedTrack(2, "c.mp3");
	std::string file = SavedQueryFile("Orvanta.Velorin.Query", "('Audio:Genre'='Rock')");
	Open(file);

	EXPECT_STREQ("Orvanta.Velorin.Query: 3 files", fWindow->Title());
	EXPECT_EQ((std::vector<std::string>{a, b, c}), Rows());
	EXPECT_EQ("Genre: Rock (3 files)", Status());

	// Keyboard: the first row starts selected; down, then Enter opens the second.
	ASSERT_TRUE(PressKey(fWindow, B_DOWN_ARROW));
	ASSERT_TRUE(PressKey(fWindow, B_ENTER));
	ASSERT_TRUE(WaitIdle(fWindow));
	auto runs = Opened(1);
	ASSERT_EQ(1u, runs.size());
	EXPECT_EQ(b, runs[0][0]);

	// Mouse: a double-click on the third row opens it.
	fWindow->Lock();
	auto* list = dynamic_cast<BListView*>(fWindow->FindView("matches"));
	// ItemFrame is in the list's coordinates, while the click helper is given a point in the
	// window's. The lock is released before clicking because the window needs it to handle the
	// events.
	BRect row = list->ConvertToWindow(list->ItemFrame(2));
	fWindow->Unlock();
	BPoint centre((row.left + row.right) / 2, (row.top + row.bottom) / 2);
	ASSERT_TRUE(DoubleClickAt(fWindow, centre));
	ASSERT_TRUE(WaitIdle(fWindow));
	runs = Opened(2);
	ASSERT_EQ(2u, runs.size());
	// The directory now holds both the keyboard's run and the mouse's, in either order, so c may
	// be at either index.
	EXPECT_TRUE(runs[0][0] == c || runs[1][0] == c);
	EXPECT_EQ("Opened " + c, Status());
}

TEST_F(QueryWindowTest, AClickOnAColumnTitleSortsByItAndAgainTheOtherWay)
{
	struct Tags {
		const char* name;
		const char* title;
		int32 length;
	} tags[] = {{"1.mp3", "beta", 300}, {"2.mp3", "Alpha", 20}, {"3.mp3", "", 100}};
	std::vector<std::string> paths;
	for (const Tags& t : tags) {
		paths.push_back(TypedTrack(1, t.name));
		BNode node(paths.back().c_str());
		// The third track gets no title attribute at all, rather than an empty one, and so stands
		// for an untitled file when sorting.
		if (*t.title)
			node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, t.title, strlen(t.title) + 1);
		node.WriteAttr("Audio:Length", B_INT32_TYPE, 0, &t.length, sizeof t.length);
	}
	Open(SavedQueryFile("Sort.Query", "('Audio:Genre'='Rock')||('Audio:Genre'='Jazz')"));
	EXPECT_EQ("Genres: Rock, Jazz (3 files)", Status());

	// Clicks the middle of a column's title. Failed assertions in here leave only the lambda, not
	// the test that called it.
	auto clickTitle = [&](match_columns::Column column) {
		fWindow->Lock();
		BView* header = fWindow->FindView("columns");
		float left, right;
		// A BRect's Width is right minus left, so a header 600 pixels wide reports 599; adding one
		// gives Edges the full width.
		match_columns::Edges(column, header->Bounds().Width() + 1, &left, &right);
		BPoint point = header->ConvertToWindow(BPoint((left + right) / 2, 8));
		fWindow->Unlock();
		ASSERT_TRUE(ClickAt(fWindow, point));
		ASSERT_TRUE(WaitIdle(fWindow));
	};
	// Titles sort without regard to case: Alpha, beta, then the untitled one. In plain byte order
	// the empty title would come first.
	clickTitle(match_columns::kTitle);
	EXPECT_EQ((std::vector<std::string>{paths[1], paths[0], paths[2]}), Rows());  // untitled last
	clickTitle(match_columns::kTitle);
	// The second click turns the whole order round, so the untitled file moves to the front.
	EXPECT_EQ((std::vector<std::string>{paths[2], paths[0], paths[1]}), Rows());
	// A newly chosen column starts ascending again, although the title column was last left
	// descending: 20, 100, 300.
	clickTitle(match_columns::kLength);
	EXPECT_EQ((std::vector<std::string>{paths[1], paths[2], paths[0]}), Rows());

	// The selection stays on its file, and Enter opens the row as sorted.
	fWindow->Lock();
	auto* list = dynamic_cast<BListView*>(fWindow->FindView("matches"));
	// Row 0 is now paths[1], the shortest. The next click reverses the lengths to 300, 100, 20 and
	// moves that file to row 2, so Enter opens paths[1] only if the selection moved with it.
	list->Select(0);
	fWindow->Unlock();
	clickTitle(match_columns::kLength);
	ASSERT_TRUE(PressKey(fWindow, B_ENTER));
	ASSERT_TRUE(WaitIdle(fWindow));
	auto runs = Opened(1);
	ASSERT_EQ(1u, runs.size());
	EXPECT_EQ(paths[1], runs[0][0]);
}

TEST_F(QueryWindowTest, RowsAndCountsFollowTheQueryLive)
{
	std::string a = Track(1, "a.mp3", "Rock");
	std::string b = Track(2, "b.mp3", "Rock");
	Track(1, "jazz.mp3", "Jazz");
	Open(SavedQueryFile("Live.Query", "('Audio:Genre'='Rock')"));
	EXPECT_STREQ("Live.Query: 2 files", fWindow->Title());
	// Live matches may be added in any order, so both sides are sorted before they are compared.
	auto sorted = [](std::vector<std::string> rows) {
		std::sort(rows.begin(), rows.end());
		return rows;
	};
	// Until the window shows `rows` (in any order) and counts them in its title and status.
	auto shows = [&](std::vector<std::string> rows) {
		std::string count = std::to_string(rows.size()) + (rows.size() == 1 ? " file" : " files");
		// Title, rows and status are read under three separate locks, so one reading can fall in
		// the middle of an update; the loop below simply tries again.
		auto done = [&] {
			fWindow->Lock();
			std::string title = fWindow->Title();
			fWindow->Unlock();
			return sorted(Rows()) == sorted(rows) && title == "Live.Query: " + count
				&& Status() == "Genre: Rock (" + count + ")";
		};
		// Times are in microseconds: a deadline of 20 seconds, checked every 10 ms. The final call
		// decides the result, even if the change arrived during the last pause.
		for (bigtime_t deadline = system_time() + 20000000; !done() && system_time() < deadline;)
			snooze(10000);
		return done();
	};
	// A new match, on either volume; a retagged file; a rename (removed, then created);
	// a removal; a change of value that still matches gives nothing.
	std::string c = Track(2, "c.mp3", "Rock");
	EXPECT_TRUE(shows({a, b, c})) << ::testing::PrintToString(Rows());
	// The value goes from Rock to Jazz, so b stops matching although the file itself stays where
	// it was.
	BNode(b.c_str()).WriteAttr("Audio:Genre", B_STRING_TYPE, 0, "Jazz", 5);
	EXPECT_TRUE(shows({a, c})) << ::testing::PrintToString(Rows());
	// The new name stays on volume 2, where c already is, because a rename cannot cross volumes.
	std::string renamed = fRoots[1] + "/renamed.mp3";
	ASSERT_EQ(B_OK, BEntry(c.c_str()).Rename(renamed.c_str()));
	EXPECT_TRUE(shows({a, renamed})) << ::testing::PrintToString(Rows());
	ASSERT_EQ(B_OK, BEntry(a.c_str()).Remove());
	EXPECT_TRUE(shows({renamed})) << ::testing::PrintToString(Rows());
	// Neither step should alter the list: the title is not part of the predicate, and the new
	// file's genre is Jazz.
	BNode(renamed.c_str()).WriteAttr("Audio:Title", B_STRING_TYPE, 0, "New", 4);
	Track(1, "jazz2.mp3", "Jazz");
	EXPECT_TRUE(shows({renamed}));
}

TEST_F(QueryWindowTest, ProblemsAreShownInTheWindow)
{
	// One predicate that cannot be parsed and one file that does not exist. The long directory
	// name makes the second path at least 180 + 13 + 11 = 204 characters, enough to force the
	// message onto several lines.
	struct Case {
		std::string file;
		std::string expected;
	} cases[] = {
		{SavedQueryFile("Bad.Query", "('Audio:Genre'=='Rock'"), "is not valid"},
		{fHome.Root() + "/home/config/" + std::string(180, 'd') + "/Gone.Query",
			"Cannot open the saved query"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		Open(c.file);
		// The title carries only the leaf name, while the status holds the longer message.
		std::string leaf = c.file.substr(c.file.rfind('/') + 1);
		EXPECT_EQ(leaf + ": cannot run", std::string(fWindow->Title()));
		EXPECT_NE(std::string::npos, Status().find(c.expected)) << Status();
		EXPECT_TRUE(Rows().empty());
		// In full: every character is on one of the status line's lines, and the line is as
		// tall as they need.
		std::string text = Status();
		// Wrapping may drop or move spaces at line ends, so they are removed from both texts
		// before comparing; all other characters must survive in order.
		text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
		fWindow->Lock();
		auto* status = dynamic_cast<StatusView*>(fWindow->FindView("status"));
		std::vector<std::string> lines = status->Lines(status->Bounds().Width() - 12);
		std::string joined;
		for (const std::string& line : lines)
			joined += line;
		joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
		EXPECT_EQ(text, joined);
		// Height, like Width, is one less than the number of pixels covered, hence the added one.
		EXPECT_GE(status->Bounds().Height() + 1, float(lines.size()) * status->LineHeight());
		if (c.file.size() > 200) {
			EXPECT_GT(lines.size(), 1u);
		}
		fWindow->Unlock();
		fWindow->Lock();
		// The window is closed inside the loop so that the next case starts with its own, and the
		// pointer is cleared so that TearDown does not touch a deleted window.
		fWindow->Quit();
		fWindow = nullptr;
	}
}

// Copy puts the selected rows' paths on the clipboard, one per line; a name that holds a line
// feed is escaped as the tools print it, so it cannot pass for two paths.
TEST_F(QueryWindowTest, CopyPutsTheSelectedPathsOnTheClipboardOnePerLine)
{
	std::string a = TypedTrack(1, "a.mp3");
	std::string odd = TypedTrack(1, "two\nlines.mp3");
	Open(SavedQueryFile("Copy.Query", "('Audio:Genre'='Rock')"));
	ASSERT_EQ(2u, Rows().size());
	ASSERT_TRUE(PressKey(fWindow, 'a', B_CONTROL_KEY));
	ASSERT_TRUE(PressKey(fWindow, 'c', B_CONTROL_KEY));
	ASSERT_TRUE(WaitIdle(fWindow));
	ASSERT_TRUE(be_clipboard->Lock());
	const void* data = nullptr;
	ssize_t size = 0;
	std::string text;
	// Clipboard data comes with an explicit size and need not end in a NUL, so the text is built
	// from pointer and length while the clipboard is still locked.
	if (be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
		text.assign(static_cast<const char*>(data), size_t(size));
	be_clipboard->Unlock();
	// The single line feed becomes two characters, a backslash and an n.
	std::string escaped = odd.substr(0, odd.find('\n')) + "\\n" + odd.substr(odd.find('\n') + 1);
	std::vector<std::string> rows = Rows();
	std::string expected;
	// Separators go only between paths, so the copied text must not end in a line feed. The order
	// is the one on display.
	for (const std::string& row : rows)
		expected += (expected.empty() ? "" : "\n") + (row == odd ? escaped : row);
	EXPECT_EQ(expected, text);
	EXPECT_NE(std::string::npos, text.find(a));
}

// A long list reaches assistive technology as the rows around the view: the table's
// description says which of how many, and the rows the selection goes to come in.
TEST_F(QueryWindowTest, ALongListIsATableOfTheRowsAroundTheView)
{
	const int kRows = 260;
	for (int i = 0; i < kRows; i++) {
		char name[32];
		// Zero padding makes name order equal number order: t002 comes before t010.
		snprintf(name, sizeof name, "t%03d.mp3", i);
		TypedTrack(1, name);
	}
	Open(SavedQueryFile("Long.Query", "('Audio:Genre'='Rock')"));
	ASSERT_EQ(size_t(kRows), Rows().size());
	// Takes a snapshot of the tree under the window's lock and searches it afterwards. The table
	// is returned as a copy because the tree ends with the lambda; if none is found, a default
	// node is returned.
	auto table = [&] {
		fWindow->Lock();
		uint64 focused = 0;
		bekit::AccessibleNode tree = bekit::AccessibleTree::Of(fWindow, &focused);
		fWindow->Unlock();
		// A depth-first search that stops at the first table. It is a std::function because the
		// lambda has to call itself by name.
		std::function<const bekit::AccessibleNode*(const bekit::AccessibleNode&)> find =
			[&](const bekit::AccessibleNode& n) -> const bekit::AccessibleNode* {
			if (n.role == bekit::AccessibleRole::kTable)
				return &n;
			for (const auto& c : n.children) {
				if (const auto* f = find(c))
					return f;
			}
			return nullptr;
		};
		const bekit::AccessibleNode* found = find(tree);
		return found != nullptr ? *found : bekit::AccessibleNode();
	};
	auto names = [](const bekit::AccessibleNode& t) {
		std::vector<std::string> column;
		// Cells lie flat, row after row, with the header row first. With six columns the file
		// names are at 6, 12, 18 and so on. The column count is also the step, so it must be
		// positive.
		for (size_t i = size_t(t.columns); i < t.children.size(); i += size_t(t.columns))
			column.push_back(t.children[i].name);
		return column;
	};
	bekit::AccessibleNode top = table();
	ASSERT_EQ(top.columns, 6);
	std::vector<std::string> shown = names(top);
	ASSERT_FALSE(shown.empty());
	// Fewer names than files shows that only part of the list is exposed; the description must
	// then give the same number, such as rows 1 to 40 of 260 for 40 names.
	EXPECT_LT(shown.size(), size_t(kRows));
	EXPECT_EQ(shown.front(), Rows().front().substr(Rows().front().rfind('/') + 1));
	EXPECT_EQ(top.description,
		"rows 1 to " + std::to_string(shown.size()) + " of " + std::to_string(kRows));

	ASSERT_TRUE(PressKey(fWindow, B_END));
	ASSERT_TRUE(WaitIdle(fWindow));
	bekit::AccessibleNode bottom = table();
	std::vector<std::string> end = names(bottom);
	ASSERT_FALSE(end.empty());
	EXPECT_EQ(end.back(), Rows().back().substr(Rows().back().rfind('/') + 1));
	// The last child is the last cell of the last row, so this checks that the End key's selection
	// lies within the exposed part.
	EXPECT_TRUE(bottom.children.back().states & bekit::kStateSelected);
	EXPECT_NE(std::string::npos, bottom.description.find("of " + std::to_string(kRows)));
}

}  // namespace
