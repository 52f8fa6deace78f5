// The viewer's window driven as a user would, on the headless display: what it lists, and
// that Enter and a double-click open the chosen file with its preferred application.
#include <Application.h>
#include <InterfaceDefs.h>
#include <ListView.h>
#include <Node.h>
#include <StringItem.h>
#include <StringView.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <thread>

#include "QueryLibrary.h"
#include "QueryWindow.h"
#include "UiTest.h"

namespace {

using namespace bekit::uitest;

class QueryWindowTest : public QueryLibrary {
protected:
	static void SetUpTestSuite()
	{
		UseHeadlessDisplay();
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
		if (fWindow && fWindow->Lock())
			fWindow->Quit();
		unsetenv("BEKIT_RECORDER_DIR");
	}

	std::string TypedTrack(int volume, const std::string& name)
	{
		std::string path = Track(volume, name, "Rock");
		BNode node(path.c_str());
		node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "audio/x-test", 13);
		return path;
	}

	QueryWindow* Open(const std::string& file)
	{
		fWindow = new QueryWindow(BRect(50, 50, 650, 450), file.c_str());
		fWindow->Show();
		EXPECT_TRUE(WaitIdle(fWindow));
		return fWindow;
	}

	// The arguments of every recorder run so far (each run's list, run by run).
	std::vector<std::vector<std::string>> Opened(size_t atLeast)
	{
		std::vector<std::vector<std::string>> runs;
		for (int i = 0; i < 500; i++) {
			runs.clear();
			if (DIR* d = opendir(fRecords.c_str())) {
				while (dirent* e = readdir(d)) {
					std::string name = e->d_name;
					if (name.size() > 5 && name.compare(name.size() - 5, 5, ".args") == 0) {
						std::string data = ReadWholeFile(fRecords + "/" + name);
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
		fWindow->Lock();
		auto* list = dynamic_cast<BListView*>(fWindow->FindView("matches"));
		for (int32 i = 0; list && i < list->CountItems(); i++)
			rows.push_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
		fWindow->Unlock();
		return rows;
	}

	std::string Status()
	{
		fWindow->Lock();
		auto* status = dynamic_cast<BStringView*>(fWindow->FindView("status"));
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
	std::string b = TypedTrack(1, "b one's.mp3");
	std::string c = TypedTrack(2, "c.mp3");
	std::string file = SavedQueryFile("Orvanta.Velorin.Query", "('Audio:Genre'='Rock')");
	Open(file);

	EXPECT_STREQ("Orvanta.Velorin.Query: 3 files", fWindow->Title());
	EXPECT_EQ((std::vector<std::string>{a, b, c}), Rows());
	EXPECT_EQ("Query: ('Audio:Genre'='Rock')", Status());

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
	BRect row = list->ConvertToWindow(list->ItemFrame(2));
	fWindow->Unlock();
	BPoint centre((row.left + row.right) / 2, (row.top + row.bottom) / 2);
	ASSERT_TRUE(DoubleClickAt(fWindow, centre));
	ASSERT_TRUE(WaitIdle(fWindow));
	runs = Opened(2);
	ASSERT_EQ(2u, runs.size());
	EXPECT_TRUE(runs[0][0] == c || runs[1][0] == c);
	EXPECT_EQ("Opened " + c, Status());
}

TEST_F(QueryWindowTest, ProblemsAreShownInTheWindow)
{
	struct Case {
		std::string file;
		std::string expected;
	} cases[] = {
		{SavedQueryFile("Bad.Query", "('Audio:Genre'=='Rock'"), "is not valid"},
		{fHome.Root() + "/home/config/Gone.Query", "Cannot open the saved query"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		Open(c.file);
		std::string leaf = c.file.substr(c.file.rfind('/') + 1);
		EXPECT_EQ(leaf + ": cannot run", std::string(fWindow->Title()));
		EXPECT_NE(std::string::npos, Status().find(c.expected)) << Status();
		EXPECT_TRUE(Rows().empty());
		fWindow->Lock();
		fWindow->Quit();
		fWindow = nullptr;
	}
}

}  // namespace
