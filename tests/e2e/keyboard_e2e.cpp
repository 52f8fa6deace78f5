// Velorin on a real X server driven by the keyboard alone: three genres below the fold
// ticked, a player chosen from the menu field, Play pressed; the launch read from the
// platform trace; Escape answering an alert. On a bare X server and under a reparenting
// window manager.
#include <ChildProcess.h>
#include <XvfbSession.h>

#include <TempHome.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Library.h"

namespace {

// Genres of the standard table, in their sorted order: 24 rows, 21 of which show at first.
const char* const kGenres[] = {"Acid", "Alternative", "Ambient", "Bass", "Blues", "Classical",
	"Country", "Dance", "Disco", "Funk", "Gospel", "Grunge", "House", "Jazz", "Metal", "Noise",
	"Oldies", "Pop", "Punk", "Rap", "Reggae", "Rock", "Soul", "Techno"};

class KeyboardE2e : public ::testing::TestWithParam<Desktop> {
protected:
	TempHome home;
	Library library{home};
};

BEKIT_ON_EVERY_DESKTOP(KeyboardE2e);

std::string LaunchLine(const std::string& trace)
{
	for (const std::string& line : ReadTraceLines(trace)) {
		if (line.find(R"("event":"launch")") != std::string::npos)
			return line;
	}
	return "";
}

}  // namespace

TEST_P(KeyboardE2e, TickThreeGenresBelowTheFoldChooseAPlayerAndPlay)
{
	std::string one = library.AddVolume("one");
	std::vector<std::string> tracks;
	for (const char* genre : kGenres)
		tracks.push_back(library.AddTrack(one, std::string(genre) + ".mp3", genre));
	home.WriteFile("home/.local/share/applications/clamp.desktop",
		"[Desktop Entry]\nType=Application\nName=CL-Amp\nExec=" TEST_PLAYER " %F\n"
		"X-Bekit-Signature=application/x-vnd.ClaesL-CLAmp\n");
	std::string records = home.MakeDir("records");
	setenv("VELORIN_PLAYER_DIR", records.c_str(), 1);

	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	std::string trace = home.Root() + "/trace.jsonl";
	ChildProcess velorin;
	ASSERT_TRUE(velorin.Start(BEKIT_BIN_DIR "/velorin", {},
		{x.DisplayEnv(), "BEKIT_TRACE=" + trace, "SDL_VIDEODRIVER=x11"}, home.Root() + "/velorin"));
	unsigned long window = x.FindWindow("Velorin");
	ASSERT_NE(0u, window) << velorin.Stderr();
	ASSERT_TRUE(
		WaitUntil([&] { return velorin.Stdout().find("genre: Techno\n") != std::string::npos; }));
	if (x.FocusedWindow() != window)
		x.RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
	ASSERT_TRUE(WaitUntil([&] { return x.FocusedWindow() == window; }));
	// The first frame is on the screen: the window handles input from here on.
	ASSERT_TRUE(WaitUntil([&] {
		for (const std::string& line : ReadTraceLines(trace)) {
			if (line.find(R"("state":"drawn")") != std::string::npos)
				return true;
		}
		return false;
	}));

	// Velorin does nothing with drops, and offers to take none.
	std::string dnd;
	x.RunTool({"xprop", "-id", std::to_string(window), "XdndAware"}, &dnd);
	EXPECT_NE(std::string::npos, dnd.find("not found")) << dnd;

	// One Tab reaches the genre column; End goes to its last row, below the fold, which
	// scrolls into view with its focus mark (the blue underline) on the screen.
	ScreenRect r;
	ASSERT_TRUE(x.WindowGeometry(window, &r));
	ScreenRect list{r.x, r.y, 180, r.height - 60};
	auto marked = [&] {
		for (uint32 pixel : x.Grab(list)) {
			if ((pixel & 0xffffff) == 0x0000e5)
				return true;
		}
		return false;
	};
	for (const char* key : {"Tab", "End"})
		ASSERT_TRUE(x.Key(key)) << key;
	EXPECT_TRUE(WaitUntil(marked)) << "no focus mark in the list after End";
	for (const char* key : {"space", "Up", "space", "Up", "space"})
		ASSERT_TRUE(x.Key(key)) << key;
	// Six more Tab stops: "*", Live, Query, Playlist, Play, the player field.
	for (int i = 0; i < 6; i++)
		ASSERT_TRUE(x.Key("Tab"));
	// The menu opens at the marked SoundPlay; two up is CL-Amp; Enter chooses it, and then
	// presses the default button, Play.
	for (const char* key : {"Down", "Up", "Up", "Return"})
		ASSERT_TRUE(x.Key(key)) << key;
	ASSERT_TRUE(x.Key("Return"));

	ASSERT_TRUE(WaitUntil([&] { return !LaunchLine(trace).empty(); })) << velorin.Stdout();
	std::string launch = LaunchLine(trace);
	EXPECT_NE(std::string::npos, launch.find(R"("signature":"application/x-vnd.ClaesL-CLAmp")"))
		<< launch;
	EXPECT_NE(std::string::npos, launch.find(R"("status":0)")) << launch;
	std::string files =
		"\"files\":[\"" + tracks[21] + "\",\"" + tracks[22] + "\",\"" + tracks[23] + "\"]";
	EXPECT_NE(std::string::npos, launch.find(files)) << launch;

	// Escape answers an alert as its Cancel: the About alert's one button.
	ChildProcess hey;
	ASSERT_TRUE(hey.Start(BEKIT_BIN_DIR "/hey",
		{"--window", "0", "application/x-Orvanta.Velorin", "abou"}, {}, home.Root() + "/hey"));
	ASSERT_EQ(0, hey.Wait(Scaled(10000000)));
	unsigned long alert = x.FindWindow("Alert");
	ASSERT_NE(0u, alert);
	ASSERT_TRUE(WaitUntil([&] { return x.FocusedWindow() == alert; }));
	ASSERT_TRUE(x.Key("Escape"));
	ASSERT_TRUE(WaitUntil([&] { return !x.IsMapped(alert); }));
	bool answered = false;
	for (const std::string& line : ReadTraceLines(trace))
		answered = answered
			|| (line.find(R"("event":"alert")") != std::string::npos
				&& line.find(R"("answer":0)") != std::string::npos);
	EXPECT_TRUE(answered);

	ASSERT_TRUE(x.SendDeleteWindow(window));
	EXPECT_EQ(0, velorin.Wait(Scaled(15000000))) << velorin.Stderr();
	unsetenv("VELORIN_PLAYER_DIR");
}
