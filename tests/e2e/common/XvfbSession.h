// An X server of its own for one end-to-end test: Xvfb on a free display (it picks one
// and reports it through -displayfd), and the X tools a test uses on it: xdotool to find
// windows and click at screen coordinates, a WM_DELETE_WINDOW sender (what a desktop's
// close button does), a screenshot of the whole screen.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

struct ScreenRect {
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
};

class XvfbSession {
public:
	// `scratch`: a directory for the server's and tools' output.
	explicit XvfbSession(const std::string& scratch, int width = 1024, int height = 768);
	~XvfbSession();

	bool Ok() const { return !fDisplay.empty(); }
	// ":N"
	const std::string& Display() const { return fDisplay; }
	// "DISPLAY=:N", for ChildProcess::Start.
	std::string DisplayEnv() const { return "DISPLAY=" + fDisplay; }

	// The X window id of a window titled exactly `title`, waiting for it to be mapped;
	// 0 on timeout.
	unsigned long FindWindow(const std::string& title, bigtime_t timeout = 10000000);
	bool WindowGeometry(unsigned long window, ScreenRect* rect);
	// Moves the pointer there and clicks the first button.
	bool ClickAt(int x, int y);
	// xdotool key names: "Return", "Tab", "Down"...
	bool Key(const std::string& keys);
	// Asks the window to close as a desktop does.
	bool SendDeleteWindow(unsigned long window);
	// Writes the whole screen as a PNG.
	bool Screenshot(const std::string& pngPath);
	// Runs an X tool to completion; its exit status (-1: could not run or timed out).
	int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

private:
	std::string fScratch;
	std::string fDisplay;
	pid_t fServer = -1;
	int fToolRuns = 0;
};

// The platform trace file's lines.
std::vector<std::string> ReadTraceLines(const std::string& path);
