// Velorin itself on a real X server: indexed files on two volumes, boxes ticked and Play,
// Playlist and Query clicked with real X events; the console trace, the playlist, the saved
// query file, what the player was started with and the platform trace checked; the window
// closed by its close button, and the next start restoring what it saved. Every test runs on
// a bare X server and under a reparenting window manager.
#include <ChildProcess.h>
#include <XvfbSession.h>

#include <TempHome.h>

#include <gtest/gtest.h>

#include <File.h>
#include <Message.h>
#include <OS.h>

#include "PngWriter.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/xattr.h>
#include <vector>

#include "Library.h"

namespace {

using Strings = std::vector<std::string>;

bool WaitForOutput(ChildProcess& process, const std::string& text)
{
	return WaitUntil([&] { return process.Stdout().find(text) != std::string::npos; });
}

std::string Attribute(const std::string& path, const std::string& name)
{
	char buffer[4096];
	ssize_t size = getxattr(path.c_str(), ("user." + name).c_str(), buffer, sizeof buffer);
	return size < 0 ? std::string("<none>") : std::string(buffer, size_t(size));
}

// The argument lists the test player was started with, in the order of its starts.
std::vector<Strings> Starts(const std::string& records)
{
	std::vector<std::pair<std::filesystem::file_time_type, Strings>> found;
	for (const auto& entry : std::filesystem::directory_iterator(records)) {
		std::string name = entry.path().filename().string();
		if (name.size() < 5 || name.substr(name.size() - 5) != ".args")
			continue;
		std::string data = ReadWholeFile(entry.path().string());
		Strings args;
		size_t start = 0;
		for (size_t nul; (nul = data.find('\0', start)) != std::string::npos; start = nul + 1)
			args.push_back(data.substr(start, nul - start));
		found.push_back({entry.last_write_time(), args});
	}
	std::sort(found.begin(), found.end());
	std::vector<Strings> starts;
	for (auto& f : found)
		starts.push_back(f.second);
	return starts;
}

size_t Count(const Strings& lines, const std::string& part)
{
	size_t count = 0;
	for (const std::string& line : lines)
		count += line.find(part) != std::string::npos ? 1 : 0;
	return count;
}

// Runs the hey tool to its end; its exit status.
int Hey(const TempHome& home, const Strings& args)
{
	ChildProcess hey;
	if (!hey.Start(BEKIT_BIN_DIR "/hey", args, {}, home.Root() + "/hey"))
		return -1;
	return hey.Wait(Scaled(10000000));
}

class Velorin {
public:
	Velorin(const XvfbSession& x, const TempHome& home, const std::string& name,
		const std::string& extraEnv = "")
		: fTrace(home.Root() + "/trace.jsonl")
	{
		std::vector<std::string> env = {x.DisplayEnv(), "BEKIT_TRACE=" + fTrace,
			"SDL_VIDEODRIVER=x11"};
		if (!extraEnv.empty())
			env.push_back(extraEnv);
		EXPECT_TRUE(fProcess.Start(BEKIT_BIN_DIR "/velorin", {}, env, home.Root() + "/" + name));
	}

	ChildProcess fProcess;
	std::string fTrace;
};

class VelorinE2e : public ::testing::TestWithParam<Desktop> {
protected:
	TempHome home;
	Library library{home};
};

BEKIT_ON_EVERY_DESKTOP(VelorinE2e);

// A test that needs one particular window manager.
class VelorinOnOneDesktop : public ::testing::Test {
protected:
	TempHome home;
	Library library{home};
};

// The stacking window managers with a maximize: openbox's honours the size limits, fluxbox's
// ignores them.
class VelorinMaximized : public VelorinE2e {};
INSTANTIATE_TEST_SUITE_P(On, VelorinMaximized,
	::testing::Values(Desktop::kOpenbox, Desktop::kFluxbox),
	DesktopParamName<::testing::TestParamInfo<Desktop>>);

}  // namespace

TEST_P(VelorinE2e, PlayPlaylistAndQueryFromTheWindowThenCloseAndRestore)
{
	std::string one = library.AddVolume("one");
	std::string two = library.AddVolume("two");
	std::string blues1 = library.AddTrack(one, "blues1.mp3", "Blues");
	std::string rock1 = library.AddTrack(one, "rock1.mp3", "Rock");
	std::string rock2 = library.AddTrack(two, "rock2.mp3", "Rock");
	library.AddTrack(two, "jazz2.mp3", "Jazz");

	std::string records = home.MakeDir("records");
	setenv("VELORIN_PLAYER_DIR", records.c_str(), 1);
	home.WriteFile("home/.local/share/applications/soundplay.desktop",
		"[Desktop Entry]\nType=Application\nName=SoundPlay\nExec=" TEST_PLAYER " %F\n"
		"X-Bekit-Signature=application/x-vnd.marcone-soundplay\n");
	home.WriteFile("home/.local/share/applications/queries.desktop",
		"[Desktop Entry]\nType=Application\nName=Queries\nExec=" TEST_PLAYER " %f\n"
		"MimeType=application/x-vnd.Be-query;\n");

	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	std::string settings = home.Config() + "/Orvanta.Velorin";

	{
		Velorin velorin(x, home, "first");
		ChildProcess& p = velorin.fProcess;
		unsigned long window = x.FindWindow("Velorin");
		ASSERT_NE(0u, window) << p.Stderr();
		ScreenRect r;
		ASSERT_TRUE(x.WindowGeometry(window, &r));
		// Its content where it was built, framed or not, held to its size limits (three genres).
		EXPECT_EQ(100, r.x);
		EXPECT_EQ(100, r.y);
		// The desktop shows Velorin's own 32 x 32 icon, taken from its resources.
		std::string icon;
		EXPECT_EQ(0, x.RunTool({"xprop", "-id", std::to_string(window), "_NET_WM_ICON"}, &icon));
		EXPECT_NE(std::string::npos, icon.find("Icon (32 x 32)")) << icon;
		ASSERT_TRUE(WaitForOutput(p, "genre: Rock\n"));
		EXPECT_EQ("genre: Blues\ngenre: Jazz\ngenre: Rock\n", p.Stdout());

		// The strip stands at the window's bottom: its buttons 25 to 45 below its top.
		int strip = r.y + r.height - 59;
		auto row = [&](int k) { return r.y + 2 + 20 * k + 10; };
		ScreenRect blues{r.x + 10, row(0) - 8, 16, 16};
		std::vector<uint32> unticked = x.Grab(blues);
		ASSERT_TRUE(x.ClickAt(r.x + 40, row(2)));  // Rock
		ASSERT_TRUE(x.ClickAt(r.x + 40, row(0)));  // Blues
		// Playlist is disabled while an action runs: the action is over once it looks as it
		// did before, once the window had handled the clicks on the boxes.
		ASSERT_TRUE(WaitUntil([&] { return x.Grab(blues) != unticked; }));
		ScreenRect button{r.x + 63, strip + 25, 61, 21};
		std::vector<uint32> idle;
		ASSERT_TRUE(WaitUntil([&] {
			std::vector<uint32> before = idle;
			idle = x.Grab(button);
			return idle == before;
		}));
		auto actionOver = [&] { return WaitUntil([&] { return x.Grab(button) == idle; }); };
		ASSERT_TRUE(x.ClickAt(r.x + 160, strip + 35));  // Play
		ASSERT_TRUE(WaitForOutput(p, "launch SoundPlay: B_OK \n")) << p.Stdout();
		ASSERT_TRUE(WaitUntil([&] { return Starts(records).size() == 1; }));
		EXPECT_EQ((Strings{blues1, rock1, rock2}), Starts(records)[0]);
		std::string console = p.Stdout();
		EXPECT_NE(std::string::npos, console.find("GetPlayer()\n"));
		EXPECT_NE(std::string::npos,
			console.find("GetFiles()Found genre in MESSAGE: Blues\n"
						 "Found ref: blues1.mp3\n"));
		ASSERT_TRUE(actionOver());

		ASSERT_TRUE(x.ClickAt(r.x + 93, strip + 35));  // Playlist
		std::string playlist = home.Desktop() + "/SoundPlay playlist";
		ASSERT_TRUE(WaitUntil([&] { return Attribute(playlist, "BEOS:TYPE") != "<none>"; }));
		EXPECT_EQ(blues1 + "\n" + rock1 + "\n" + rock2 + "\n", ReadWholeFile(playlist));
		EXPECT_EQ(std::string("text/x-soundplay-playlist\0", 26), Attribute(playlist, "BEOS:TYPE"));
		ASSERT_TRUE(actionOver());

		ASSERT_TRUE(x.ClickAt(r.x + 30, strip + 35));  // Query
		std::string query = home.Config() + "/Orvanta.Velorin.Query";
		ASSERT_TRUE(WaitUntil([&] { return Starts(records).size() == 2; })) << p.Stdout();
		EXPECT_EQ((Strings{query}), Starts(records)[1]);
		EXPECT_EQ(std::string("('Audio:Genre'='Blues')||('Audio:Genre'='Rock')") + '\0',
			Attribute(query, "_trk/qrystr"));
		EXPECT_NE(std::string::npos, p.Stdout().find("Query selected.\n"));

		// 'abou' from another program reaches the window: the About alert, answered by Enter.
		ASSERT_EQ(0, Hey(home, {"--window", "0", "application/x-Orvanta.Velorin", "abou"}));
		unsigned long alert = x.FindWindow("Alert");
		ASSERT_NE(0u, alert) << p.Stderr();
		// Keys go where the focus is: the alert, once it has it.
		ASSERT_TRUE(WaitUntil([&] { return x.FocusedWindow() == alert; }));
		ASSERT_TRUE(x.Key("Return"));
		ASSERT_TRUE(WaitUntil(
			[&] { return Count(ReadTraceLines(velorin.fTrace), R"("event":"alert")") == 1; }));
		std::string about;
		for (const std::string& line : ReadTraceLines(velorin.fTrace)) {
			if (line.find(R"("event":"alert")") != std::string::npos)
				about = line;
		}
		EXPECT_NE(std::string::npos, about.find(R"("text":"Velorin v1.0\n\n)")) << about;
		EXPECT_NE(std::string::npos, about.find(R"("answer":0)")) << about;

		// Live on, for the next start, once the alert no longer holds the window's input; then
		// the close box.
		ASSERT_TRUE(WaitUntil([&] { return !x.IsMapped(alert); }));
		// A window manager hands the focus back once the alert is gone; a click that comes
		// while it does so can be taken by it (seen on a loaded machine under openbox).
		if (x.HasWindowManager()) {
			ASSERT_TRUE(WaitUntil([&] { return x.FocusedWindow() == window; }));
		}
		// The box reports its message once it is toggled (its look changes already when pressed,
		// and a window manager may hold the release back while the close overtakes it).
		ASSERT_TRUE(x.ClickAt(r.x + 150, strip + 9));
		ASSERT_TRUE(WaitForOutput(p, "BMessage('live')")) << ReadWholeFile(velorin.fTrace);
		ASSERT_TRUE(x.SendDeleteWindow(window));
		EXPECT_EQ(0, p.Wait(Scaled(15000000))) << p.Stderr();

		Strings trace = ReadTraceLines(velorin.fTrace);
		EXPECT_EQ(1u, Count(trace, R"("signature":"application/x-vnd.marcone-soundplay")"));
		EXPECT_EQ(1u, Count(trace, R"("event":"launch","file":)"));
		EXPECT_EQ(1u, Count(trace, R"({"event":"window","title":"Velorin","state":"shown"})"));
		EXPECT_EQ(1u, Count(trace, R"({"event":"window","title":"Velorin","state":"closed"})"));
		EXPECT_EQ(1u, Count(trace, R"("event":"alert")"));
		ASSERT_TRUE(std::filesystem::exists(settings));
	}

	{
		// The next start takes Live from the settings: the live discovery runs.
		Velorin velorin(x, home, "second");
		ChildProcess& p = velorin.fProcess;
		unsigned long window = x.FindWindow("Velorin");
		ASSERT_NE(0u, window) << p.Stderr();
		ASSERT_TRUE(WaitForOutput(p, "genre: Rock\n"));
		EXPECT_EQ(0u, p.Stdout().find("File: blues1.mp3\nGenre: Blues\n")) << p.Stdout();
		EXPECT_NE(std::string::npos, p.Stdout().find("genre: Blues\ngenre: Rock\ngenre: Jazz\n"));
		ScreenRect r;
		ASSERT_TRUE(x.WindowGeometry(window, &r));
		EXPECT_EQ(100, r.x);
		EXPECT_EQ(100, r.y);
		// This time 'quit' from another program ends it, saving the settings on the way.
		std::filesystem::remove(settings);
		ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
		EXPECT_EQ(0, p.Wait(Scaled(15000000))) << p.Stderr();
		EXPECT_TRUE(std::filesystem::exists(settings));
	}
	unsetenv("VELORIN_PLAYER_DIR");
}

namespace {

// Genres of the standard table, in their sorted order.
const char* const kGenres[] = {"Acid", "Alternative", "Ambient", "Bass", "Blues", "Classical",
	"Country", "Dance", "Disco", "Funk", "Gospel", "Grunge", "House", "Jazz", "Metal", "Noise",
	"Oldies", "Pop", "Punk", "Rap", "Reggae", "Rock", "Soul", "Techno"};

// Waits until the window's content shows one picture twice in a row: drawn, not in between.
std::vector<uint32> SettledPicture(XvfbSession& x, unsigned long window)
{
	std::vector<uint32> last;
	std::vector<uint32> now;
	WaitUntil([&] {
		ScreenRect r;
		if (!x.WindowGeometry(window, &r))
			return false;
		last = std::move(now);
		now = x.Grab(r);
		return !now.empty() && now == last;
	});
	return now;
}

// Where two grabs of one rectangle differ, for the failure's message: the count of pixels and
// the box around them, so that a log says what changed without the pictures.
std::string Difference(const std::vector<uint32>& a, const std::vector<uint32>& b, int width)
{
	if (a.size() != b.size() || width <= 0)
		return "pictures of " + std::to_string(a.size()) + " and " + std::to_string(b.size())
			+ " pixels";
	size_t count = 0;
	int left = width, right = -1, top = -1, bottom = -1;
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i] == b[i])
			continue;
		int x = int(i % size_t(width)), y = int(i / size_t(width));
		count++;
		left = std::min(left, x);
		right = std::max(right, x);
		top = top < 0 ? y : top;
		bottom = y;
	}
	if (count == 0)
		return "no pixel";
	return std::to_string(count) + " pixels in x " + std::to_string(left) + ".."
		+ std::to_string(right) + ", y " + std::to_string(top) + ".." + std::to_string(bottom);
}

// Keeps a grabbed picture for whoever looks into a failure.
void WritePicture(const std::string& path, const std::vector<uint32>& pixels, const ScreenRect& r)
{
	if (pixels.size() == size_t(r.width) * size_t(r.height))
		bekit::PngWriter::Write(path.c_str(), pixels.data(), r.width, r.height);
}

}  // namespace

// Moved once as a user moves it (by its title bar under a window manager), the window opens
// where it was left at every start after, framed or not.
TEST_P(VelorinE2e, FiveRestartsLeaveTheWindowWhereItWas)
{
	std::string one = library.AddVolume("one");
	library.AddTrack(one, "a.mp3", "Blues");
	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	ScreenRect moved;
	{
		Velorin velorin(x, home, "first");
		unsigned long window = x.FindWindow("Velorin");
		ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
		ASSERT_TRUE(WaitForOutput(velorin.fProcess, "genre: Blues\n"));
		ScreenRect built;
		ASSERT_TRUE(x.WindowGeometry(window, &built));
		EXPECT_EQ(100, built.x);
		EXPECT_EQ(100, built.y);
		if (x.HasWindowManager())
			ASSERT_TRUE(x.DragTitleBar(window, 150, 130));
		else
			ASSERT_EQ(0,
				x.RunTool({"xdotool", "windowmove", std::to_string(window), "250", "230"}));
		ASSERT_TRUE(
			WaitUntil([&] { return x.WindowGeometry(window, &moved) && moved.x != built.x; }));
		EXPECT_NE(built.y, moved.y);
		// A click reaches the window after the news of the move: once the box shows it, the
		// window knows where it stands.
		ScreenRect box{moved.x + 10, moved.y + 4, 16, 16};
		std::vector<uint32> unticked = x.Grab(box);
		ASSERT_TRUE(x.ClickAt(moved.x + 40, moved.y + 12));
		ASSERT_TRUE(WaitUntil([&] { return x.Grab(box) != unticked; }));
		ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
		ASSERT_EQ(0, velorin.fProcess.Wait(Scaled(15000000))) << velorin.fProcess.Stderr();
	}
	for (int start = 1; start <= 5; start++) {
		Velorin velorin(x, home, "start" + std::to_string(start));
		unsigned long window = x.FindWindow("Velorin");
		ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
		ScreenRect r;
		ASSERT_TRUE(x.WindowGeometry(window, &r));
		EXPECT_EQ(moved.x, r.x) << "start " << start;
		EXPECT_EQ(moved.y, r.y) << "start " << start;
		EXPECT_EQ(moved.width, r.width) << "start " << start;
		EXPECT_EQ(moved.height, r.height) << "start " << start;
		ASSERT_TRUE(WaitForOutput(velorin.fProcess, "genre: Blues\n"));
		ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
		ASSERT_EQ(0, velorin.fProcess.Wait(Scaled(15000000))) << velorin.fProcess.Stderr();
	}
}

// A size change from outside the program leaves the window as a fresh start at that size draws it.
TEST_P(VelorinE2e, ASizeChangeFromOutsideDrawsWhatAFreshStartDraws)
{
	std::string one = library.AddVolume("one");
	for (int k = 0; k < 24; k++)
		library.AddTrack(one, "t" + std::to_string(k) + ".mp3", kGenres[k]);
	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	ScreenRect small;
	// Asked of X by another program, as a window manager or a resize tool does; within the
	// window's limits, so that nothing holds it back.
	auto grow = [&](unsigned long window) {
		return x.RunTool({"xdotool", "windowsize", std::to_string(window),
				   std::to_string(small.width), std::to_string(small.height + 40)})
			== 0;
	};
	ScreenRect grown;
	// The strip of controls at the window's bottom: once it stands at the new bottom, the
	// window has taken the new size and drawn itself at it.
	std::vector<uint32> strip;
	auto stripAt = [&](const ScreenRect& r) {
		return x.Grab(ScreenRect{r.x, r.y + r.height - 59, r.width, 59});
	};
	auto laidOut = [&](unsigned long window, ScreenRect* r,
					   const std::function<bool(const ScreenRect&)>& size) {
		return WaitUntil(
			[&] { return x.WindowGeometry(window, r) && size(*r) && stripAt(*r) == strip; });
	};
	{
		Velorin velorin(x, home, "first");
		unsigned long window = x.FindWindow("Velorin");
		ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
		ASSERT_TRUE(WaitForOutput(velorin.fProcess, "genre: Techno\n"));
		ASSERT_TRUE(x.WindowGeometry(window, &small));
		SettledPicture(x, window);
		strip = stripAt(small);
		ASSERT_TRUE(grow(window));
		ASSERT_TRUE(laidOut(window, &grown,
			[&](const ScreenRect& r) { return r.height == small.height + 40; }));
		ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
		ASSERT_EQ(0, velorin.fProcess.Wait(Scaled(15000000))) << velorin.fProcess.Stderr();
	}
	// Restored at the grown size: the picture a fresh start draws; then made small again from
	// outside and grown once more, it must come back to exactly that picture.
	Velorin velorin(x, home, "second");
	unsigned long window = x.FindWindow("Velorin");
	ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
	ScreenRect r;
	auto sized = [](int height) {
		return [height](const ScreenRect& g) { return g.height == height; };
	};
	ASSERT_TRUE(laidOut(window, &r, sized(grown.height)))
		<< "not restored at " << grown.height << " but " << r.height;
	std::vector<uint32> fresh = SettledPicture(x, window);
	ASSERT_FALSE(fresh.empty());
	ASSERT_EQ(0,
		x.RunTool({"xdotool", "windowsize", std::to_string(window), std::to_string(small.width),
			std::to_string(small.height)}));
	ASSERT_TRUE(laidOut(window, &r, sized(small.height)));
	ASSERT_TRUE(grow(window));
	ASSERT_TRUE(laidOut(window, &r, sized(grown.height)));
	std::vector<uint32> after;
	bool same = WaitUntil([&] { return (after = x.Grab(r)) == fresh; });
	if (!same) {
		x.Screenshot(home.Root() + "/after-zoom.png");
		ADD_FAILURE() << "the window after the size change is not what a fresh start draws at "
					  << r.width << " x " << r.height << ": " << Difference(after, fresh, r.width)
					  << " differ";
	}
	ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
	EXPECT_EQ(0, velorin.fProcess.Wait(Scaled(15000000)));
}

// The title bar's maximize button, as the window manager hands it on (_NET_WM_STATE): the
// window's zoom, after which it is exactly what a fresh start at the zoomed size draws; undone,
// it is again what it was.
// The window manager's maximize is the window's zoom button: the height fits the list, the
// width and the top-left corner stay, and the window draws what a fresh start at that size
// draws. A second maximize (under openbox, the title bar's button) is one more zoom, and the
// next start opens at the zoomed frame.
TEST_P(VelorinMaximized, AMaximizeFromTheWindowManagerIsTheZoomAndKeepsTheCorner)
{
	std::string one = library.AddVolume("one");
	for (int k = 0; k < 24; k++)
		library.AddTrack(one, "t" + std::to_string(k) + ".mp3", kGenres[k]);
	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";

	std::vector<uint32> strip;
	auto stripAt = [&](const ScreenRect& r) {
		return x.Grab(ScreenRect{r.x, r.y + r.height - 59, r.width, 59});
	};
	// 24 genres and the strip: 541 rows, within the screen and the window's limit.
	const int zoomedHeight = 24 * 20 + 61;
	ScreenRect built;
	auto zoomedAt = [&](unsigned long window, ScreenRect* r) {
		return WaitUntil([&] {
			return x.WindowGeometry(window, r) && r->height == zoomedHeight && r->x == built.x
				&& r->y == built.y && !x.IsMaximized(window) && stripAt(*r) == strip;
		});
	};

	ScreenRect zoomed;
	std::vector<uint32> afterZoom;
	{
		Velorin velorin(x, home, "first");
		unsigned long window = x.FindWindow("Velorin");
		ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
		ASSERT_TRUE(WaitForOutput(velorin.fProcess, "genre: Techno\n"));
		SettledPicture(x, window);
		ASSERT_TRUE(x.WindowGeometry(window, &built));
		strip = stripAt(built);

		ASSERT_TRUE(x.SetMaximized(window, true));
		ASSERT_TRUE(zoomedAt(window, &zoomed))
			<< "not zoomed to " << zoomedHeight << " rows at (" << built.x << ", " << built.y
			<< "): " << zoomed.width << " x " << zoomed.height << " at (" << zoomed.x << ", "
			<< zoomed.y << ")";
		EXPECT_EQ(built.width, zoomed.width);
		afterZoom = SettledPicture(x, window);

		// Zoomed once more, by the title bar's button as a user does: it stays as it is.
		if (GetParam() == Desktop::kOpenbox)
			ASSERT_TRUE(x.ClickMaximizeButton(window));
		else
			ASSERT_TRUE(x.SetMaximized(window, true));
		ASSERT_TRUE(zoomedAt(window, &zoomed));
		std::vector<uint32> again = SettledPicture(x, window);
		if (again != afterZoom) {
			WritePicture(home.Root() + "/after-second-maximize.png", again, zoomed);
			WritePicture(home.Root() + "/after-first-maximize.png", afterZoom, zoomed);
			ADD_FAILURE() << "the second maximize drew another picture (" << home.Root()
						  << "): " << Difference(again, afterZoom, zoomed.width) << " differ";
		}
		ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
		ASSERT_EQ(0, velorin.fProcess.Wait(Scaled(15000000))) << velorin.fProcess.Stderr();
	}
	Velorin velorin(x, home, "second");
	unsigned long window = x.FindWindow("Velorin");
	ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
	ScreenRect r;
	ASSERT_TRUE(zoomedAt(window, &r)) << "not restored at " << zoomedHeight << " but " << r.height;
	EXPECT_EQ(afterZoom, SettledPicture(x, window));
	ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
	EXPECT_EQ(0, velorin.fProcess.Wait(Scaled(15000000)));
}

// At scale 2 the window is twice as large on the screen, a click lands on the control drawn
// under it, and the settings keep the logical frame.
TEST_F(VelorinOnOneDesktop, AtScaleTwoTheWindowIsTwiceAsLargeAndTheSettingsStayLogical)
{
	std::string one = library.AddVolume("one");
	for (int k = 0; k < 3; k++)
		library.AddTrack(one, "t" + std::to_string(k) + ".mp3", kGenres[k]);
	XvfbSession x(home.Root(), 1024, 768, Desktop::kOpenbox);
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	{
		Velorin velorin(x, home, "scaled", "BEKIT_SCALE=2");
		unsigned long window = x.FindWindow("Velorin");
		ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
		ScreenRect r;
		// Three genres: the minimum height, 161 rows; 196 columns.
		ASSERT_TRUE(WaitUntil([&] {
			return x.WindowGeometry(window, &r) && r.width == 392 && r.height == 322;
		})) << r.width
			<< " x " << r.height;
		EXPECT_EQ(200, r.x);
		EXPECT_EQ(200, r.y);
		SettledPicture(x, window);
		// The Live box, at (140, 2)-(190, 17) in the strip 60 rows from the bottom.
		ASSERT_TRUE(x.ClickAt(r.x + 2 * 150, r.y + r.height - 2 * 59 + 2 * 9));
		ASSERT_TRUE(WaitUntil([&] {
			std::vector<uint32> box =
				x.Grab(ScreenRect{r.x + 2 * 141, r.y + r.height - 2 * 59 + 2 * 3, 24, 24});
			return std::count(box.begin(), box.end(), 0xff000000u) > 10;
		})) << "the Live box shows no tick";
		ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
		ASSERT_EQ(0, velorin.fProcess.Wait(Scaled(15000000))) << velorin.fProcess.Stderr();
	}
	BMessage settings;
	BFile file((home.Config() + "/Orvanta.Velorin").c_str(), B_READ_ONLY);
	ASSERT_EQ(B_OK, settings.Unflatten(&file));
	bool live = false;
	EXPECT_EQ(B_OK, settings.FindBool("live", &live));
	EXPECT_TRUE(live);
	BRect frame;
	ASSERT_EQ(B_OK, settings.FindRect("winrect", &frame));
	EXPECT_EQ(BRect(100, 100, 295, 260), frame);

	// At scale 1 the same settings open the same logical frame.
	Velorin velorin(x, home, "plain", "BEKIT_SCALE=1");
	unsigned long window = x.FindWindow("Velorin");
	ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
	ScreenRect r;
	EXPECT_TRUE(WaitUntil([&] {
		return x.WindowGeometry(window, &r) && r.width == 196 && r.height == 161 && r.x == 100;
	})) << r.width
		<< " x " << r.height << " at " << r.x;
	ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
	EXPECT_EQ(0, velorin.fProcess.Wait(Scaled(15000000)));
}

// A tiling window manager gives the window its whole tile, far more than its limits allow:
// all of it is painted in the window's background, the layout keeps its size in the top-left
// corner, and the warning before a large query is a dialog of the window, over it.
TEST_F(VelorinOnOneDesktop, UnderATilingWindowManagerTheWholeTileIsPaintedAndAlertsAreDialogs)
{
	std::string one = library.AddVolume("one");
	for (int k = 0; k < 10; k++)
		library.AddTrack(one, "t" + std::to_string(k) + ".mp3", kGenres[k]);
	home.WriteFile("home/.local/share/applications/queries.desktop",
		"[Desktop Entry]\nType=Application\nName=Queries\nExec=" BEKIT_BIN_DIR
		"/bekit-query-viewer %f\n"
		"MimeType=application/x-vnd.Be-query;\n");
	XvfbSession x(home.Root(), 1024, 768, Desktop::kI3);
	ASSERT_TRUE(x.Ok()) << "Xvfb or i3 did not start";
	Velorin velorin(x, home, "first");
	unsigned long window = x.FindWindow("Velorin");
	ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
	ASSERT_TRUE(WaitForOutput(velorin.fProcess, "genre: Funk\n"));
	ScreenRect tile;
	ASSERT_TRUE(x.WindowGeometry(window, &tile));
	// 10 genres: at most 260 rows, 196 columns; the tile is most of the screen.
	ASSERT_GT(tile.width, 400);
	ASSERT_GT(tile.height, 400);
	const int layoutHeight = 10 * 20 + 61;
	auto painted = [&](std::string* why) {
		std::vector<uint32> all = x.Grab(tile);
		if (all.size() != size_t(tile.width) * size_t(tile.height)) {
			*why = "cannot read the window";
			return false;
		}
		for (int y = 0; y < tile.height; y++) {
			for (int xx = 0; xx < tile.width; xx++) {
				uint32 p = all[size_t(y) * size_t(tile.width) + size_t(xx)] & 0xffffff;
				bool outside = xx >= 196 || y >= layoutHeight;
				if (outside && p != 0xd8d8d8) {
					*why = "pixel (" + std::to_string(xx) + ", " + std::to_string(y) + ") is "
						+ std::to_string(p);
					return false;
				}
			}
		}
		return true;
	};
	std::string why;
	if (!WaitUntil([&] { return x.WindowGeometry(window, &tile) && painted(&why); })) {
		WritePicture(home.Root() + "/tile.png", x.Grab(tile), tile);
		ADD_FAILURE() << "the tile is not painted in full: " << why << " (" << home.Root()
					  << "/tile.png)";
	}
	// The strip where the layout puts it: the Query button's face answers a click there.
	ASSERT_TRUE(x.ClickAt(tile.x + 20, tile.y + layoutHeight - 59 + 9));   // "*": every box ticked
	ASSERT_TRUE(x.ClickAt(tile.x + 30, tile.y + layoutHeight - 59 + 35));  // Query
	unsigned long alert = x.FindWindow("Alert");
	ASSERT_NE(0u, alert) << velorin.fProcess.Stdout();
	EXPECT_EQ(window, x.TransientFor(alert));
	EXPECT_TRUE(x.IsDialog(alert));
	EXPECT_TRUE(WaitUntil([&] { return x.IsAbove(alert, window); }));
	// A click on the window leaves the alert over it.
	ASSERT_TRUE(x.ClickAt(tile.x + 600, tile.y + 600));
	EXPECT_TRUE(x.IsAbove(alert, window));
	EXPECT_TRUE(x.IsMapped(alert));

	// A click on the window gave the focus back to the alert: Escape answers it.
	ASSERT_TRUE(WaitUntil([&] { return x.FocusedWindow() == alert; }));
	ASSERT_TRUE(x.Key("Escape"));
	ASSERT_TRUE(WaitUntil([&] { return !x.IsMapped(alert); }));

	// With one genre ticked, Query opens the viewer, which i3 tiles beside the window: both
	// tiles are painted in full.
	ASSERT_TRUE(x.ClickAt(tile.x + 20, tile.y + layoutHeight - 59 + 9));  // "*": every box cleared
	ASSERT_TRUE(x.ClickAt(tile.x + 40, tile.y + 10));                     // the first genre
	std::vector<unsigned long> known = x.VisibleWindows();
	ASSERT_TRUE(x.ClickAt(tile.x + 30, tile.y + layoutHeight - 59 + 35));  // Query
	unsigned long viewer = x.NewWindow(known);
	ASSERT_NE(0u, viewer) << velorin.fProcess.Stdout() << velorin.fProcess.Stderr();
	ScreenRect v;
	auto mostlyPainted = [&](const ScreenRect& r) {
		std::vector<uint32> all = x.Grab(r);
		size_t black = size_t(
			std::count_if(all.begin(), all.end(), [](uint32 p) { return (p & 0xffffff) == 0; }));
		return !all.empty() && black * 20 < all.size();
	};
	EXPECT_TRUE(WaitUntil([&] {
		return x.WindowGeometry(viewer, &v) && v.width > 300 && mostlyPainted(v);
	})) << "the viewer's tile is not painted: "
		<< v.width << " x " << v.height;
	EXPECT_TRUE(WaitUntil([&] { return x.WindowGeometry(window, &tile) && painted(&why); })) << why;
	x.SendDeleteWindow(viewer);
	ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
	EXPECT_EQ(0, velorin.fProcess.Wait(Scaled(15000000)));
}

// The "more than nine genres" warning, opened by the application rather than the window,
// stands centred over the window all the same.
TEST_P(VelorinE2e, TheApplicationsAlertOpensOverItsWindow)
{
	std::string one = library.AddVolume("one");
	for (int k = 0; k < 10; k++)
		library.AddTrack(one, "t" + std::to_string(k) + ".mp3", kGenres[k]);
	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	Velorin velorin(x, home, "first");
	unsigned long window = x.FindWindow("Velorin");
	ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
	ASSERT_TRUE(WaitForOutput(velorin.fProcess, "genre: Funk\n"))
		<< velorin.fProcess.Stdout() << velorin.fProcess.Stderr();
	ScreenRect r;
	ASSERT_TRUE(x.WindowGeometry(window, &r));
	// Moved away from where it was built first, so the alert has to follow it.
	ASSERT_EQ(0, x.RunTool({"xdotool", "windowmove", std::to_string(window), "500", "200"}));
	ASSERT_TRUE(
		WaitUntil([&] { return x.WindowGeometry(window, &r) && r.x == 500 && r.y == 200; }));
	int strip = r.y + r.height - 59;
	ASSERT_TRUE(x.ClickAt(r.x + 20, strip + 9));   // "*": every box ticked
	ASSERT_TRUE(x.ClickAt(r.x + 30, strip + 35));  // Query
	unsigned long alert = x.FindWindow("Alert");
	ASSERT_NE(0u, alert) << velorin.fProcess.Stdout();
	ScreenRect a;
	ASSERT_TRUE(x.WindowGeometry(alert, &a));
	EXPECT_NEAR(r.x + r.width / 2, a.x + a.width / 2, 1);
	EXPECT_NEAR(r.y + r.height / 2, a.y + a.height / 2, 1);
	ASSERT_TRUE(WaitUntil([&] { return x.FocusedWindow() == alert; }));
	ASSERT_TRUE(x.Key("Return"));
	ASSERT_TRUE(WaitUntil([&] { return !x.IsMapped(alert); }));
	ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
	EXPECT_EQ(0, velorin.fProcess.Wait(Scaled(15000000)));
}

// Query opens the saved query in the viewer, a kit program of its own: each new viewer comes
// to the front with the focus, and a click brings an older one forward again.
TEST_P(VelorinE2e, AWindowStartedByAClickComesToTheFrontAndAClickRaisesAnother)
{
	std::string one = library.AddVolume("one");
	library.AddTrack(one, "a.mp3", "Blues");
	home.WriteFile("home/.local/share/applications/queries.desktop",
		"[Desktop Entry]\nType=Application\nName=Queries\nExec=" BEKIT_BIN_DIR
		"/bekit-query-viewer %f\n"
		"MimeType=application/x-vnd.Be-query;\n");
	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	Velorin velorin(x, home, "first");
	unsigned long window = x.FindWindow("Velorin");
	ASSERT_NE(0u, window) << velorin.fProcess.Stderr();
	ASSERT_TRUE(WaitForOutput(velorin.fProcess, "genre: Blues\n"));
	// Beside where the viewers open, so that each stays within reach of a click.
	ScreenRect r;
	ASSERT_EQ(0, x.RunTool({"xdotool", "windowmove", std::to_string(window), "760", "100"}));
	ASSERT_TRUE(WaitUntil([&] { return x.WindowGeometry(window, &r) && r.x == 760; }));
	int strip = r.y + r.height - 59;
	ASSERT_TRUE(x.ClickAt(r.x + 40, r.y + 12));  // Blues

	std::vector<unsigned long> known = x.VisibleWindows();
	auto inFront = [&](unsigned long w, unsigned long behind) {
		return WaitUntil([&] { return x.FocusedWindow() == w && x.IsAbove(w, behind); });
	};
	ASSERT_TRUE(x.ClickAt(r.x + 30, strip + 35));  // Query
	unsigned long first = x.NewWindow(known);
	ASSERT_NE(0u, first) << velorin.fProcess.Stderr();
	EXPECT_TRUE(inFront(first, window)) << "the first viewer is not in front with the focus";

	known.push_back(first);
	ASSERT_TRUE(x.ClickAt(r.x + 150, r.y + 12));
	ASSERT_TRUE(inFront(window, first)) << "a click did not bring Velorin forward";
	ASSERT_TRUE(x.ClickAt(r.x + 30, strip + 35));  // Query again
	unsigned long second = x.NewWindow(known);
	ASSERT_NE(0u, second) << velorin.fProcess.Stderr();
	EXPECT_TRUE(inFront(second, window)) << "the second viewer is not in front with the focus";
	EXPECT_TRUE(x.IsAbove(second, first));

	for (unsigned long viewer : {first, second})
		x.SendDeleteWindow(viewer);
	ASSERT_EQ(0, Hey(home, {"application/x-Orvanta.Velorin", "quit"}));
	EXPECT_EQ(0, velorin.fProcess.Wait(Scaled(15000000)));
}
