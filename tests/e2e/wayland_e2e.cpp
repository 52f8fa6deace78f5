// Velorin in a Wayland session (sway, headless): it runs through Xwayland, a request for the
// native Wayland display falls back to it with one line saying why, and its notice is a
// dialog that the compositor floats over the window.
#include <ChildProcess.h>
#include <SwaySession.h>
#include <XvfbSession.h>

#include <TempHome.h>
#include <Unprivileged.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The members sway's tree gives the view named `name` (each node's begin with its "id"):
// empty when there is none.
std::string View(const std::string& tree, const std::string& name)
{
	size_t at = tree.find("\"name\": \"" + name + "\"");
	if (at == std::string::npos)
		return "";
	size_t begin = tree.rfind("\"id\": ", at);
	size_t end = tree.find("\"id\": ", at);
	begin = begin == std::string::npos ? 0 : begin;
	return tree.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace

TEST(VelorinOnWayland, ItRunsThroughXwaylandAndItsNoticeFloatsOverTheWindow)
{
	// Where the session's user can reach it, wherever the build tree is.
	TempHome home(Unprivileged::HomeBase());
	std::string trace = home.Root() + "/trace.jsonl";
	SwaySession sway(home.Root() + "/sway", home.Root());
	ASSERT_TRUE(sway.Ok()) << "sway or Xwayland did not start: "
						   << ReadAll(home.Root() + "/sway/sway.err");

	ChildProcess velorin;
	ASSERT_TRUE(sway.Start(velorin, BEKIT_BIN_DIR "/velorin", {},
		{"BEKIT_TRACE=" + trace, "SDL_VIDEODRIVER=wayland"}, home.Root() + "/velorin"));
	// No genres: the window, then its notice.
	ASSERT_TRUE(WaitUntil([&] {
		std::string lines = ReadAll(trace);
		return lines.find("\"state\":\"drawn\"") != std::string::npos
			&& lines.find("alert-shown") != std::string::npos;
	})) << ReadAll(trace)
		<< velorin.Stderr() << ReadAll(home.Root() + "/sway/run/session-env")
		<< ReadAll(home.Root() + "/sway/sway.err");
	EXPECT_NE(std::string::npos,
		velorin.Stderr().find("SDL_VIDEODRIVER=wayland: native Wayland windows draw only "
							  "through OpenGL; using X11 (Xwayland) on DISPLAY="))
		<< velorin.Stderr();

	std::string tree;
	ASSERT_TRUE(WaitUntil([&] {
		tree = sway.Message("get_tree");
		return !View(tree, "Velorin").empty() && !View(tree, "Alert").empty();
	})) << tree;
	std::string window = View(tree, "Velorin"), alert = View(tree, "Alert");
	EXPECT_NE(std::string::npos, window.find("\"shell\": \"xwayland\"")) << window;
	EXPECT_NE(std::string::npos, alert.find("\"shell\": \"xwayland\"")) << alert;
	// Its dialog floats, above it (sway lists floating views bottom to top), with the focus.
	EXPECT_NE(std::string::npos, alert.find("\"type\": \"floating_con\"")) << alert;
	EXPECT_NE(std::string::npos, alert.find("\"focused\": true")) << alert;
	if (window.find("\"type\": \"floating_con\"") != std::string::npos) {
		EXPECT_LT(tree.find("\"name\": \"Velorin\""), tree.find("\"name\": \"Alert\""));
	}

	// Answered from the keyboard: the notice has the focus.
	ChildProcess key;
	ASSERT_TRUE(sway.Start(key, "xdotool", {"key", "Return"}, {}, home.Root() + "/key"));
	EXPECT_EQ(0, key.Wait(Scaled(10000000))) << key.Stderr();
	EXPECT_TRUE(WaitUntil([&] {
		return ReadAll(trace).find("\"event\":\"alert\"") != std::string::npos;
	})) << ReadAll(trace);
	kill(velorin.Pid(), SIGTERM);
	EXPECT_EQ(0, velorin.Wait(Scaled(15000000))) << velorin.Stderr();
}
