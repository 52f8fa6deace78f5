// A saved query file opened by reference reaches the viewer from the build tree: the roster
// finds the viewer's desktop entry beside the build's programs, starts it, and the viewer's
// window shows the matches' count in its title.
#include <Entry.h>
#include <Errors.h>
#include <Roster.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "QueryLibrary.h"

namespace {

class ViewerLaunchTest : public QueryLibrary {
protected:
	void SetUp() override
	{
		QueryLibrary::SetUp();
		fTrace = fHome.Root() + "/trace.jsonl";
		setenv("BEKIT_TRACE", fTrace.c_str(), 1);
		setenv("SDL_VIDEODRIVER", "dummy", 1);
	}
	void TearDown() override { unsetenv("BEKIT_TRACE"); }

	std::string WaitForTrace(const std::string& part)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
		while (std::chrono::steady_clock::now() < deadline) {
			std::istringstream in(ReadWholeFile(fTrace));
			for (std::string line; std::getline(in, line);) {
				if (line.find(part) != std::string::npos)
					return line;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return "";
	}

	std::string fTrace;
};

TEST_F(ViewerLaunchTest, SavedQueryOpensInTheViewerWindow)
{
	Track(1, "one.mp3", "Rock");
	Track(2, "two.mp3", "Rock");
	Track(1, "three.mp3", "Jazz");
	std::string file = SavedQueryFile("Orvanta.Velorin.Query", "('Audio:Genre'='Rock')");

	BEntry entry(file.c_str());
	entry_ref ref;
	ASSERT_EQ(B_OK, entry.GetRef(&ref));
	team_id team = -1;
	ASSERT_EQ(B_OK, be_roster->Launch(&ref, nullptr, &team));
	ASSERT_GT(team, 0);

	std::string launch = WaitForTrace("\"event\":\"launch\"");
	EXPECT_NE(std::string::npos, launch.find("\"type\":\"application/x-vnd.Be-query\"")) << launch;
	EXPECT_NE(std::string::npos, launch.find("/bekit-query-viewer\"")) << launch;
	EXPECT_NE("",
		WaitForTrace("{\"event\":\"window\",\"title\":\"Orvanta.Velorin.Query: 2 "
					 "files\",\"state\":\"shown\"}"));

	// The viewer ends on SIGTERM like any kit application; the roster reaps it.
	kill(team, SIGTERM);
	EXPECT_NE("", WaitForTrace("\"event\":\"exit\",\"program\""));
}

}  // namespace
