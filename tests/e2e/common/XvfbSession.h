// An X server of its own for one end-to-end test: Xvfb on a free display (it picks one
// and reports it through -displayfd), and the X tools a test uses on it: xdotool to find
// windows and click at screen coordinates, a WM_DELETE_WINDOW sender (what a desktop's
// close button does), a screenshot of the whole screen. With `Desktop::kOpenbox` a
// reparenting window manager runs on it too, as on a user's desktop; with `Desktop::kI3`, a
// tiling one.
#pragma once

#include <SupportDefs.h>

#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"

struct ScreenRect {
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
};

// kI3: a tiling window manager, which gives every window the whole of its tile whatever
// its size limits say; kFluxbox: a stacking one whose maximize ignores them.
enum class Desktop { kBare, kOpenbox, kI3, kFluxbox };

// The desktop's name for test parameters ("Bare", "Openbox", "I3", "Fluxbox").
std::string DesktopName(Desktop desktop);
// For INSTANTIATE_TEST_SUITE_P: names each run after its desktop.
template <class ParamInfo> std::string DesktopParamName(const ParamInfo& param)
{
	return DesktopName(param.param);
}
// Both desktops, for INSTANTIATE_TEST_SUITE_P.
#define BEKIT_ON_EVERY_DESKTOP(suite)                                                              \
	INSTANTIATE_TEST_SUITE_P(On, suite, ::testing::Values(Desktop::kBare, Desktop::kOpenbox),      \
		DesktopParamName<::testing::TestParamInfo<Desktop>>)

// A deadline of `base` microseconds stretched by how busy the machine is now (its load per
// core) and by BEKIT_TEST_TIME_SCALE, so that a starved machine gets the time it needs.
bigtime_t Scaled(bigtime_t base);

// Polls `done` until it answers true or the scaled `timeout` has passed.
bool WaitUntil(const std::function<bool()>& done, bigtime_t timeout = 15000000);

class XvfbSession {
public:
	// `scratch`: a directory for the server's and tools' output.
	explicit XvfbSession(const std::string& scratch, int width = 1024, int height = 768,
		Desktop desktop = Desktop::kBare);
	~XvfbSession();

	// The server is up and, when asked for, the window manager manages its screen.
	bool Ok() const { return !fDisplay.empty() && fManaged; }
	bool HasWindowManager() const { return fWindowManager > 0; }
	// ":N"
	const std::string& Display() const { return fDisplay; }
	// "DISPLAY=:N", for ChildProcess::Start.
	std::string DisplayEnv() const { return "DISPLAY=" + fDisplay; }

	// The X window id of a window titled exactly `title`, waiting for it to be mapped;
	// 0 on timeout.
	unsigned long FindWindow(const std::string& title, bigtime_t timeout = 30000000);
	// The window's content area in screen coordinates (inside any frame the window manager
	// put around it).
	bool WindowGeometry(unsigned long window, ScreenRect* rect);
	// Every mapped window with a name (client windows, not frames).
	std::vector<unsigned long> VisibleWindows();
	// Waits for a mapped, named window that is not in `known`; 0 on timeout.
	unsigned long NewWindow(const std::vector<unsigned long>& known, bigtime_t timeout = 30000000);
	// Whether the window is still mapped.
	bool IsMapped(unsigned long window);
	// The window with the frame the window manager put around it, in screen coordinates.
	bool FrameGeometry(unsigned long window, ScreenRect* rect);
	// The window that has the input focus (the client window, not its frame), 0 if none.
	unsigned long FocusedWindow();
	// Whether `above` is stacked above `below` (their top-level frames compared).
	bool IsAbove(unsigned long above, unsigned long below);
	// The pixels of a screen rectangle, ARGB; empty when they cannot be read.
	std::vector<uint32> Grab(const ScreenRect& rect);
	// Moves the pointer there and clicks the first button.
	bool ClickAt(int x, int y);
	// Drags the window by its title bar as a user does: the first button pressed there, the
	// pointer moved towards (dx, dy) from there until the window manager moves the frame,
	// released, and the window manager done with the move. Under a window manager only.
	bool DragTitleBar(unsigned long window, int dx, int dy);
	// xdotool key names: "Return", "Tab", "Down"...
	bool Key(const std::string& keys);
	// Asks the window to close as a desktop does.
	bool SendDeleteWindow(unsigned long window);
	// Asks the window manager to maximize the window (or to undo it) as its title bar's
	// button does: a _NET_WM_STATE client message to the root window.
	bool SetMaximized(unsigned long window, bool maximized);
	// Clicks the maximize button of the title bar the window manager drew: in openbox's
	// standard layout (icon, label, iconify, maximize, close) the second square button from
	// the right.
	bool ClickMaximizeButton(unsigned long window);
	// Whether the window manager lists the window as maximized in its _NET_WM_STATE.
	bool IsMaximized(unsigned long window);
	// The window its WM_TRANSIENT_FOR names, 0 if none.
	unsigned long TransientFor(unsigned long window);
	// Whether its _NET_WM_WINDOW_TYPE says it is a dialog.
	bool IsDialog(unsigned long window);
	// Writes the whole screen as a PNG.
	bool Screenshot(const std::string& pngPath);
	// Runs an X tool to completion; its exit status (-1: could not run or timed out).
	int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

private:
	std::string fScratch;
	std::string fDisplay;
	pid_t fServer = -1;
	pid_t fWindowManager = -1;
	bool fManaged = true;
	int fToolRuns = 0;
};

// The platform trace file's lines.
std::vector<std::string> ReadTraceLines(const std::string& path);
