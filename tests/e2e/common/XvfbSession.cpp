#include "XvfbSession.h"

#include <OS.h>
#include <PngWriter.h>

#include <TempHome.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

XvfbSession::XvfbSession(const std::string& scratch, int width, int height)
	:
	fScratch(scratch)
{
	int fds[2];
	if (pipe(fds) != 0)
		return;
	std::string fd = std::to_string(fds[1]);
	std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp",
		"-noreset"};
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	std::string log = scratch + "/xvfb.log";
	posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = -1;
	int result = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	if (result != 0) {
		close(fds[0]);
		return;
	}
	fServer = pid;
	std::string number;
	bigtime_t deadline = system_time() + 15000000;
	while (system_time() < deadline) {
		pollfd p{fds[0], POLLIN, 0};
		if (poll(&p, 1, 200) <= 0)
			continue;
		char c;
		ssize_t n = read(fds[0], &c, 1);
		if (n <= 0 || c == '\n')
			break;
		number += c;
	}
	close(fds[0]);
	if (!number.empty())
		fDisplay = ":" + number;
}

XvfbSession::~XvfbSession()
{
	if (fServer > 0) {
		kill(fServer, SIGTERM);
		int status = 0;
		bigtime_t deadline = system_time() + 3000000;
		while (waitpid(fServer, &status, WNOHANG) == 0) {
			if (system_time() > deadline) {
				kill(fServer, SIGKILL);
				waitpid(fServer, &status, 0);
				break;
			}
			snooze(10000);
		}
	}
}

int XvfbSession::RunTool(const std::vector<std::string>& argv, std::string* output)
{
	ChildProcess tool;
	std::string base = fScratch + "/tool" + std::to_string(fToolRuns++);
	std::vector<std::string> args(argv.begin() + 1, argv.end());
	if (!tool.Start(argv[0], args, {DisplayEnv()}, base))
		return -1;
	int status = tool.Wait(20000000);
	if (output != nullptr)
		*output = tool.Stdout();
	return status;
}

unsigned long XvfbSession::FindWindow(const std::string& title, bigtime_t timeout)
{
	// xdotool takes a regular expression: quote every character that could mean more.
	std::string pattern = "^";
	for (char c : title) {
		if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
			pattern += '\\';
		pattern += c;
	}
	pattern += "$";
	bigtime_t deadline = system_time() + timeout;
	do {
		std::string out;
		if (RunTool({"xdotool", "search", "--onlyvisible", "--name", pattern}, &out) == 0) {
			unsigned long id = std::strtoul(out.c_str(), nullptr, 10);
			if (id != 0)
				return id;
		}
		snooze(50000);
	} while (system_time() < deadline);
	return 0;
}

bool XvfbSession::WindowGeometry(unsigned long window, ScreenRect* rect)
{
	std::string out;
	if (RunTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, &out) != 0)
		return false;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);) {
		size_t eq = line.find('=');
		if (eq == std::string::npos)
			continue;
		std::string key = line.substr(0, eq);
		int value = std::atoi(line.c_str() + eq + 1);
		if (key == "X")
			rect->x = value;
		else if (key == "Y")
			rect->y = value;
		else if (key == "WIDTH")
			rect->width = value;
		else if (key == "HEIGHT")
			rect->height = value;
	}
	return true;
}

bool XvfbSession::ClickAt(int x, int y)
{
	return RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}) == 0
		&& RunTool({"xdotool", "click", "1"}) == 0;
}

bool XvfbSession::Key(const std::string& keys)
{
	return RunTool({"xdotool", "key", keys}) == 0;
}

bool XvfbSession::SendDeleteWindow(unsigned long window)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	XEvent event{};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	Status ok = XSendEvent(display, window, False, NoEventMask, &event);
	XFlush(display);
	XCloseDisplay(display);
	return ok != 0;
}

bool XvfbSession::Screenshot(const std::string& pngPath)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	Window root = DefaultRootWindow(display);
	XWindowAttributes attributes;
	XGetWindowAttributes(display, root, &attributes);
	XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
		AllPlanes, ZPixmap);
	bool ok = false;
	if (image != nullptr) {
		std::vector<uint32> pixels(size_t(attributes.width) * size_t(attributes.height));
		for (int y = 0; y < attributes.height; y++) {
			for (int x = 0; x < attributes.width; x++)
				pixels[size_t(y) * size_t(attributes.width) + size_t(x)] = uint32(XGetPixel(image, x, y)) | 0xff000000u;
		}
		ok = bekit::PngWriter::Write(pngPath.c_str(), pixels.data(), attributes.width, attributes.height) == B_OK;
		XDestroyImage(image);
	}
	XCloseDisplay(display);
	return ok;
}

std::vector<std::string> ReadTraceLines(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);) {
		if (!line.empty())
			lines.push_back(line);
	}
	return lines;
}
