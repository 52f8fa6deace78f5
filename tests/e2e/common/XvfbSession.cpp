/*
 * Starts a private Xvfb server for a test, optionally with a window manager on it, and drives or
 * inspects its windows. The constructor does the whole start-up and reports failure only through
 * fDisplay and fManaged, so a caller asks Ok() before using the rest. Pointer, keyboard and window
 * searches run xdotool through RunTool, while the other queries open a short Xlib connection to
 * fDisplay and close it before returning. Since X and the window manager act asynchronously,
 * whatever has to wait polls through WaitUntil, whose limits Scaled stretches on a busy machine.
 * The destructor ends both processes.
 */
#include "XvfbSession.h"

#include <OS.h>

#include "PngWriter.h"

#include <TempHome.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

std::string DesktopName(Desktop desktop)
{
	// The names become part of test names, so they hold letters and digits only.
	switch (desktop) {
		case Desktop::kOpenbox: return "Openbox";
		case Desktop::kI3: return "I3";
		case Desktop::kFluxbox: return "Fluxbox";
		default: return "Bare";
	}
}

bigtime_t Scaled(bigtime_t base)
{
	// Both factors are held at 1 or more, so a deadline can grow but never shrink. A load of 12 on
	// 8 cores gives 1.5, and with BEKIT_TEST_TIME_SCALE=2 a base of 10 seconds becomes 30.
	double factor = 1;
	double load = 0;
	long cores = sysconf(_SC_NPROCESSORS_ONLN);
	if (getloadavg(&load, 1) == 1 && cores > 0)
		factor = std::max(1.0, load / double(cores));
	// Text that atof cannot read gives 0, which the lower bound turns into 1, that is, no change.
	if (const char* scale = std::getenv("BEKIT_TEST_TIME_SCALE"))
		factor *= std::max(1.0, std::atof(scale));
	return bigtime_t(double(base) * factor);
}

bool WaitUntil(const std::function<bool()>& done, bigtime_t timeout)
{
	// The load is sampled once, here, so the deadline stays put even if the machine gets busier
	// during the wait.
	bigtime_t deadline = system_time() + Scaled(timeout);
	// The condition is tried before the clock is looked at, so it runs at least once even with a
	// timeout of 0. A slow call is not interrupted and can overrun the deadline by its own length.
	while (!done()) {
		if (system_time() > deadline)
			return false;
		snooze(20000);
	}
	return true;
}

namespace {

// Spawns the window manager on `display` with its output in `log`; its pid or -1. It gets
// the system's configuration and themes: the test's home hides them, and without them
// openbox gives up at once.
pid_t SpawnWindowManager(const std::vector<std::string>& args, const std::string& display,
	const std::string& log)
{
	// The three variables set below are left out of the copy first: with two entries of one name,
	// getenv would commonly find the inherited one.
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; e++) {
		if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "XDG_CONFIG_DIRS=", 16) != 0
			&& std::strncmp(*e, "XDG_DATA_DIRS=", 14) != 0)
			env.push_back(*e);
	}
	env.push_back("DISPLAY=" + display);
	env.push_back("XDG_CONFIG_DIRS=/etc/xdg");
	env.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
	// These pointers reach into the strings of env, so env must be complete by now and must
	// outlive the spawn call.
	std::vector<char*> envp;
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	// The spawn call wants pointers to writable characters, which the const args cannot give.
	std::vector<std::string> copy = args;
	std::vector<char*> argv;
	for (std::string& a : copy)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// This has to follow the opening of the log: descriptor 2 becomes a copy of what 1 is at that
	// moment, so both streams share one file and one write position.
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	pid_t pid = -1;
	// Success means only that the process was started. One that quits right afterwards still
	// yields a pid, which is why the constructor checks later that it is alive.
	int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	return result == 0 ? pid : -1;
}

// A window the test asks about may be gone already; Xlib's default handler would end the
// test for it. The failing call answers zero and the helper says so.
int IgnoreXErrors(::Display*, XErrorEvent*)
{
	return 0;
}

// The window manager says it manages the screen by naming its check window on the root.
bool WindowManagerRunning(::Display* display)
{
	Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char* data = nullptr;
	// A property that does not exist also answers Success, with a count of 0, so the count
	// decides.
	bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
					 XA_WINDOW, &type, &format, &count, &after, &data)
			== Success
		&& count == 1;
	if (data != nullptr)
		XFree(data);
	return found;
}

// Whether the window manager handles a map request now. It names its check window before it
// reads its event queue, and a request that arrives in between can be lost: a window shown
// then stays unmapped and the toolkit waits for its MapNotify forever. A probe window it
// manages (gives a WM_STATE) says it is past that.
bool WindowManagerManages(::Display* display)
{
	Atom state = XInternAtom(display, "WM_STATE", False);
	// The value mask below is 0, so override_redirect keeps its default of False. With it set, the
	// server would map the probe without asking the window manager and the test would prove
	// nothing.
	XSetWindowAttributes attributes{};
	Window probe = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, CopyFromParent,
		InputOutput, CopyFromParent, 0, &attributes);
	XMapWindow(display, probe);
	XFlush(display);
	// One probe gets a limited time because its own map request may be the lost one. The
	// constructor calls this function repeatedly, and each call tries a new window.
	bool managed = WaitUntil(
		[&] {
			Atom type = None;
			int format;
			unsigned long count = 0, after;
			unsigned char* data = nullptr;
			// Any type is accepted, as only the presence of the property matters. A missing one
			// comes back with type None.
			bool found = XGetWindowProperty(display, probe, state, 0, 2, False, AnyPropertyType,
							 &type, &format, &count, &after, &data)
					== Success
				&& type != None && count > 0;
			if (data != nullptr)
				XFree(data);
			return found;
		},
		2000000);
	// The probe goes away on failure too, so it can't turn up later among the windows of the test.
	// XSync returns once the server has processed the removal.
	XDestroyWindow(display, probe);
	XSync(display, False);
	return managed;
}

void Stop(pid_t pid)
{
	// Covers a process that was never started. It also matters for kill itself, where 0 means the
	// caller's whole process group and -1 every process it may signal.
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	int status = 0;
	bigtime_t deadline = system_time() + 3000000;
	// waitpid answers 0 only while the child still runs. Its pid (just reaped) or -1 (nothing to
	// wait for) ends the loop.
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (system_time() > deadline) {
			kill(pid, SIGKILL);
			// SIGKILL cannot be ignored, so a blocking wait is fine here, and it keeps the child
			// from staying behind as a zombie.
			waitpid(pid, &status, 0);
			break;
		}
		snooze(10000);
	}
}

// The child of the root that holds `window` (its frame under a window manager).
Window TopLevel(::Display* display, Window window)
{
	Window root = DefaultRootWindow(display);
	for (;;) {
		Window rootReturn, parent;
		Window* children = nullptr;
		unsigned int count = 0;
		// If the window vanishes during the climb, the last one reached is the answer, so a caller
		// gets an id that may no longer exist.
		if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
			return window;
		if (children != nullptr)
			XFree(children);
		// The parent is 0 only when the walk was started on the root itself.
		if (parent == root || parent == 0)
			return window;
		window = parent;
	}
}

}  // namespace

XvfbSession::XvfbSession(const std::string& scratch, int width, int height, Desktop desktop)
	: fScratch(scratch)
{
	// The handler is one per process, not per connection, so it also covers every connection the
	// methods below open.
	XSetErrorHandler(IgnoreXErrors);
	int fds[2];
	// Each early return from here to the display number leaves fDisplay empty, which makes Ok()
	// false.
	if (pipe(fds) != 0)
		return;
	// The server inherits the write end under the same number, so the number can be passed as an
	// argument.
	std::string fd = std::to_string(fds[1]);
	std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten",
		"tcp", "-noreset"};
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
	// The parent has to give up its copy of the write end. Otherwise a server that dies early
	// would never cause an end of file on the pipe, and the loop below would sit out its full
	// time.
	close(fds[1]);
	if (result != 0) {
		close(fds[0]);
		return;
	}
	fServer = pid;
	std::string number;
	bigtime_t deadline = system_time() + 15000000;
	while (system_time() < deadline) {
		// Waiting in slices of 200 ms lets the loop look at its deadline even when the server says
		// nothing.
		pollfd p{fds[0], POLLIN, 0};
		if (poll(&p, 1, 200) <= 0)
			continue;
		char c;
		ssize_t n = read(fds[0], &c, 1);
		// The server writes the number and a newline: "99\n" becomes the display ":99". An end of
		// file or a read error stops the loop as well.
		if (n <= 0 || c == '\n')
			break;
		number += c;
	}
	close(fds[0]);
	if (!number.empty())
		fDisplay = ":" + number;
	// On a bare server fManaged keeps its initial true, so Ok() then depends on the display alone.
	if (fDisplay.empty() || desktop == Desktop::kBare)
		return;
	// From here on every early return means that the requested window manager is not in charge,
	// and Ok() says so.
	fManaged = false;
	if (desktop == Desktop::kOpenbox) {
		fWindowManager =
			SpawnWindowManager({"openbox", "--sm-disable"}, fDisplay, scratch + "/openbox.log");
	} else if (desktop == Desktop::kFluxbox) {
		// Its settings in a home of its own (it writes ~/.fluxbox at its first start).
		std::string flux = scratch + "/fluxbox";
		std::filesystem::create_directories(flux);
		// The env program sets HOME and then replaces itself with fluxbox, so the pid returned is
		// that of the window manager and Stop reaches it.
		fWindowManager = SpawnWindowManager({"env", "HOME=" + flux, "fluxbox"}, fDisplay,
			scratch + "/fluxbox.log");
	} else {
		// A configuration of its own: no bar, no first-start wizard, title bars drawn.
		std::string config = scratch + "/i3.config";
		FILE* f = std::fopen(config.c_str(), "w");
		if (f == nullptr)
			return;
		// The first line is the marker by which i3 recognizes the version of the configuration
		// syntax. With focus_follows_mouse off, moving the pointer over a window does not change
		// the focus by itself.
		std::fputs("# i3 config file (v4)\nfont pango:DejaVu Sans 8\ndefault_border normal\n"
				   "focus_follows_mouse no\n",
			f);
		std::fclose(f);
		fWindowManager = SpawnWindowManager({"i3", "-c", config}, fDisplay, scratch + "/i3.log");
	}
	if (fWindowManager <= 0)
		return;
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return;
	// The order counts: a probe makes sense only once a manager has announced itself. The last
	// check wants 0 from waitpid, meaning the process still runs and did not quit after announcing
	// itself.
	fManaged = WaitUntil([&] { return WindowManagerRunning(display); }, 20000000)
		&& WaitUntil([&] { return WindowManagerManages(display); }, 20000000)
		&& waitpid(fWindowManager, nullptr, WNOHANG) == 0;
	XCloseDisplay(display);
}

XvfbSession::~XvfbSession()
{
	// The window manager is a client of the server, so it is stopped first, while its connection
	// still stands.
	Stop(fWindowManager);
	Stop(fServer);
}

int XvfbSession::RunTool(const std::vector<std::string>& argv, std::string* output)
{
	ChildProcess tool;
	// The counter gives each run a base path of its own, tool0, tool1 and so on, so a later run
	// does not write over the output of an earlier one.
	std::string base = fScratch + "/tool" + std::to_string(fToolRuns++);
	// argv must hold at least the program name; the rest are its arguments.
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
	// The title "Save (1)" becomes ^Save \(1\)$, which matches that whole title and nothing
	// longer.
	for (char c : title) {
		if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
			pattern += '\\';
		pattern += c;
	}
	pattern += "$";
	unsigned long id = 0;
	WaitUntil(
		[&] {
			std::string out;
			// Every poll runs xdotool anew. If several windows carry the title, strtoul takes the
			// first id printed; output without a number leaves 0 and the wait goes on.
			if (RunTool({"xdotool", "search", "--onlyvisible", "--name", pattern}, &out) == 0)
				id = std::strtoul(out.c_str(), nullptr, 10);
			return id != 0;
		},
		timeout);
	return id;
}

bool XvfbSession::WindowGeometry(unsigned long window, ScreenRect* rect)
{
	// xdotool's geometry adds a reparenting frame's offset twice; ask X directly.
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	XWindowAttributes attributes;
	Window child;
	int x = 0, y = 0;
	// The window's own x and y are relative to its parent, which may be a frame, so its corner (0,
	// 0) is translated to the root instead. On failure rect stays as it was.
	bool ok = XGetWindowAttributes(display, Window(window), &attributes) != 0
		&& XTranslateCoordinates(display, Window(window), DefaultRootWindow(display), 0, 0, &x, &y,
			&child);
	if (ok)
		*rect = ScreenRect{x, y, attributes.width, attributes.height};
	XCloseDisplay(display);
	return ok;
}

std::vector<unsigned long> XvfbSession::VisibleWindows()
{
	std::vector<unsigned long> windows;
	std::string out;
	// The pattern "." wants at least one character, which leaves out windows with an empty name. A
	// failed search and a screen without windows both give an empty list.
	if (RunTool({"xdotool", "search", "--onlyvisible", "--name", "."}, &out) != 0)
		return windows;
	std::istringstream in(out);
	for (unsigned long id; in >> id;)
		windows.push_back(id);
	return windows;
}

unsigned long XvfbSession::NewWindow(const std::vector<unsigned long>& known, bigtime_t timeout)
{
	unsigned long found = 0;
	WaitUntil(
		[&] {
			// The list in known has to be taken before the action that opens the window, or the
			// new one counts as old. If several are new at once, the last one listed wins.
			for (unsigned long id : VisibleWindows()) {
				if (std::find(known.begin(), known.end(), id) == known.end())
					found = id;
			}
			return found != 0;
		},
		timeout);
	return found;
}

bool XvfbSession::IsMapped(unsigned long window)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	XWindowAttributes attributes;
	// IsViewable asks more than being mapped: every ancestor must be mapped too, so a window in a
	// hidden frame answers false. So does a destroyed one, whose attributes cannot be read.
	bool mapped = XGetWindowAttributes(display, Window(window), &attributes) != 0
		&& attributes.map_state == IsViewable;
	XCloseDisplay(display);
	return mapped;
}

bool XvfbSession::FrameGeometry(unsigned long window, ScreenRect* rect)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	// Without a window manager the window is its own top level, and the result equals
	// WindowGeometry.
	Window frame = TopLevel(display, Window(window));
	XCloseDisplay(display);
	return WindowGeometry(frame, rect);
}

unsigned long XvfbSession::FocusedWindow()
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return 0;
	Window focus = 0;
	int revert = 0;
	XGetInputFocus(display, &focus, &revert);
	XCloseDisplay(display);
	// None is 0 and PointerRoot is 1; neither is a window, so one comparison rules out both.
	return focus <= PointerRoot ? 0 : focus;
}

bool XvfbSession::IsAbove(unsigned long above, unsigned long below)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	Window a = TopLevel(display, Window(above)), b = TopLevel(display, Window(below));
	Window rootReturn, parent;
	Window* children = nullptr;
	unsigned int count = 0;
	// The -1 stands for not found, and both must be found. Two windows with the same top level get
	// equal indices, so neither is above the other.
	int indexA = -1, indexB = -1;
	// Children come bottom to top.
	if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count)) {
		for (unsigned int i = 0; i < count; i++) {
			if (children[i] == a)
				indexA = int(i);
			if (children[i] == b)
				indexB = int(i);
		}
		if (children != nullptr)
			XFree(children);
	}
	XCloseDisplay(display);
	return indexA >= 0 && indexB >= 0 && indexA > indexB;
}

std::vector<uint32> XvfbSession::Grab(const ScreenRect& rect)
{
	std::vector<uint32> pixels;
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return pixels;
	// The rectangle must lie within the screen. Otherwise the server refuses the request, the
	// image is null and the result is empty.
	XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
		unsigned(rect.width), unsigned(rect.height), AllPlanes, ZPixmap);
	if (image != nullptr) {
		// Pixels are stored row by row: in a rectangle 60 wide, (5, 2) lands at 2 * 60 + 5 = 125.
		// The screen has no alpha of its own, so each pixel is made opaque.
		pixels.resize(size_t(rect.width) * size_t(rect.height));
		for (int y = 0; y < rect.height; y++) {
			for (int x = 0; x < rect.width; x++)
				pixels[size_t(y) * size_t(rect.width) + size_t(x)] =
					uint32(XGetPixel(image, x, y)) | 0xff000000u;
		}
		XDestroyImage(image);
	}
	XCloseDisplay(display);
	return pixels;
}

bool XvfbSession::ClickAt(int x, int y)
{
	// The click is sent only after the move has succeeded, since it lands wherever the pointer is.
	return RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}) == 0
		&& RunTool({"xdotool", "click", "1"}) == 0;
}

bool XvfbSession::DragTitleBar(unsigned long window, int dx, int dy)
{
	ScreenRect content, frame;
	// The frame has to begin above the content, or there is no title bar to take hold of. On a
	// bare server both rectangles are the same and the drag is refused.
	if (!WindowGeometry(window, &content) || !FrameGeometry(window, &frame) || frame.y >= content.y)
		return false;
	auto to = [&](int x, int y) {
		return RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)})
			== 0;
	};
	int x = content.x + content.width / 3;
	// Halfway between the two tops: a frame at 76 and content at 100 give 88.
	int y = (frame.y + content.y) / 2;
	if (!to(x, y) || RunTool({"xdotool", "mousedown", "1"}) != 0)
		return false;
	// The window manager starts the move at the first motion it reads and follows the ones
	// after it, of which it may take several queued at once as one: the pointer goes on
	// step by step, never back, until the frame has left its place.
	const int steps = 50;
	int step = 0;
	bool moving = WaitUntil([&] {
		// Multiplying before dividing keeps short drags alive: a dx of 20 reaches 10 at step 25,
		// while 20 / 50 alone would be 0. After the last step the pointer rests at the full
		// distance and only the frame is watched.
		if (step < steps) {
			step++;
			if (!to(x + dx * step / steps, y + dy * step / steps))
				return false;
		}
		ScreenRect now;
		// The first change of place ends the wait, often before the last step, so a caller can't
		// count on the window having moved by exactly (dx, dy).
		return FrameGeometry(window, &now) && (now.x != frame.x || now.y != frame.y);
	});
	// The button is released even if the frame never moved, so that it doesn't stay pressed for
	// whatever the test does next.
	bool released = RunTool({"xdotool", "mouseup", "1"}) == 0;
	// It holds the pointer for as long as the move lasts, and lets go once it has read the
	// release and every motion before it.
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	bool over = WaitUntil([&] {
		// The server refuses a grab while another client holds the pointer, so success shows that
		// the window manager has let go. The grab is dropped at once, or it would take the pointer
		// away from the test.
		if (XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync,
				GrabModeAsync, None, None, CurrentTime)
			!= GrabSuccess)
			return false;
		XUngrabPointer(display, CurrentTime);
		XSync(display, False);
		return true;
	});
	XCloseDisplay(display);
	return moving && released && over;
}

bool XvfbSession::Key(const std::string& keys)
{
	// No window is named, so the keys go to the one that has the focus.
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
	// With an empty event mask the server delivers the event to the client that created the
	// window. True means it was sent; the program may still decide to stay open.
	Status ok = XSendEvent(display, window, False, NoEventMask, &event);
	XFlush(display);
	XCloseDisplay(display);
	return ok != 0;
}

bool XvfbSession::SetMaximized(unsigned long window, bool maximized)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	XEvent event{};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = maximized ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
	event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
	event.xclient.data.l[2] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
	event.xclient.data.l[3] = 2;  // from a pager or the user's own tool, not the program
	// The window manager is the client that listens for substructure requests on the root, hence
	// the destination and the masks. True means only that the request was sent, so the effect is
	// to be awaited with IsMaximized.
	Status ok = XSendEvent(display, DefaultRootWindow(display), False,
		SubstructureRedirectMask | SubstructureNotifyMask, &event);
	XFlush(display);
	XCloseDisplay(display);
	return ok != 0;
}

bool XvfbSession::ClickMaximizeButton(unsigned long window)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	Window frame = TopLevel(display, Window(window));
	Window root = DefaultRootWindow(display);
	auto viewable = [&](Window w, XWindowAttributes* a) {
		return XGetWindowAttributes(display, w, a) && a->map_state == IsViewable;
	};
	auto childrenOf = [&](Window w) {
		Window rootReturn, parent;
		Window* children = nullptr;
		unsigned int count = 0;
		std::vector<Window> list;
		if (XQueryTree(display, w, &rootReturn, &parent, &children, &count)
			&& children != nullptr) {
			list.assign(children, children + count);
			XFree(children);
		}
		return list;
	};
	// The title bar: the largest of the frame's parts above the content.
	int contentTop = 0, dummy = 0;
	Window child;
	// contentTop becomes the distance from the frame's top edge to the content, in the coordinates
	// that the frame's children use as well.
	XTranslateCoordinates(display, Window(window), frame, 0, 0, &dummy, &contentTop, &child);
	Window title = 0;
	long titleArea = 0;
	XWindowAttributes a;
	for (Window w : childrenOf(frame)) {
		// The largest area picks the bar out from thin border strips: 240 by 20 is 4800, 240 by 4
		// only 960.
		if (viewable(w, &a) && a.y + a.height <= contentTop
			&& long(a.width) * a.height > titleArea) {
			title = w;
			titleArea = long(a.width) * a.height;
		}
	}
	std::vector<std::pair<int, Window>> buttons;
	for (Window w : title != 0 ? childrenOf(title) : std::vector<Window>{}) {
		// Being square tells the buttons from the wide label.
		if (viewable(w, &a) && a.width == a.height)
			buttons.push_back({a.x, w});
	}
	// XQueryTree lists children by stacking order, which says nothing about left and right, so
	// they are sorted by x.
	std::sort(buttons.begin(), buttons.end());
	int x = 0, y = 0;
	bool found = buttons.size() >= 2;
	if (found) {
		// With icon, iconify, maximize and close found, the size is 4 and index 2 is maximize.
		Window button = buttons[buttons.size() - 2].second;
		XGetWindowAttributes(display, button, &a);
		XTranslateCoordinates(display, button, root, a.width / 2, a.height / 2, &x, &y, &child);
	}
	XCloseDisplay(display);
	return found && ClickAt(x, y);
}

bool XvfbSession::IsMaximized(unsigned long window)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	Atom type;
	int format;
	unsigned long count = 0, after;
	unsigned char* data = nullptr;
	bool maximized = false;
	if (XGetWindowProperty(display, Window(window), XInternAtom(display, "_NET_WM_STATE", False), 0,
			64, False, XA_ATOM, &type, &format, &count, &after, &data)
			== Success
		&& data != nullptr) {
		Atom vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
		Atom horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
		// Xlib hands out 32-bit property items as an array of longs, also where a long has 64
		// bits, so they can be read as Atom, which is an unsigned long.
		const Atom* atoms = reinterpret_cast<const Atom*>(data);
		// One direction is enough: a window maximized only vertically counts too.
		for (unsigned long i = 0; i < count; i++)
			maximized = maximized || atoms[i] == vert || atoms[i] == horz;
	}
	if (data != nullptr)
		XFree(data);
	XCloseDisplay(display);
	return maximized;
}

bool XvfbSession::Screenshot(const std::string& pngPath)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	Window root = DefaultRootWindow(display);
	XWindowAttributes attributes;
	// The root window is as large as the screen, so its size is that of the picture.
	XGetWindowAttributes(display, root, &attributes);
	XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width),
		unsigned(attributes.height), AllPlanes, ZPixmap);
	bool ok = false;
	if (image != nullptr) {
		std::vector<uint32> pixels(size_t(attributes.width) * size_t(attributes.height));
		for (int y = 0; y < attributes.height; y++) {
			for (int x = 0; x < attributes.width; x++)
				pixels[size_t(y) * size_t(attributes.width) + size_t(x)] =
					uint32(XGetPixel(image, x, y)) | 0xff000000u;
		}
		ok = bekit::PngWriter::Write(pngPath.c_str(), pixels.data(), attributes.width,
				 attributes.height)
			== B_OK;
		XDestroyImage(image);
	}
	XCloseDisplay(display);
	return ok;
}

std::vector<std::string> ReadTraceLines(const std::string& path)
{
	std::vector<std::string> lines;
	// A file that cannot be opened gives no lines, the same as an empty one, so a caller can't
	// tell the two apart.
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);) {
		if (!line.empty())
			lines.push_back(line);
	}
	return lines;
}

unsigned long XvfbSession::TransientFor(unsigned long window)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return 0;
	Window owner = 0;
	// Zero means that the hint is missing or the window is gone; both are reported as no owner.
	if (!XGetTransientForHint(display, window, &owner))
		owner = 0;
	XCloseDisplay(display);
	return owner;
}

bool XvfbSession::IsDialog(unsigned long window)
{
	::Display* display = XOpenDisplay(fDisplay.c_str());
	if (display == nullptr)
		return false;
	Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
	Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
	Atom type;
	int format;
	unsigned long count = 0, after;
	unsigned char* data = nullptr;
	bool found = false;
	if (XGetWindowProperty(display, window, property, 0, 16, False, XA_ATOM, &type, &format, &count,
			&after, &data)
			== Success
		&& data != nullptr) {
		// The property is a list, as a window may name several types in order of preference. A
		// dialog type anywhere among the first 16 counts, not just in first place.
		for (unsigned long i = 0; i < count; i++)
			found = found || reinterpret_cast<Atom*>(data)[i] == dialog;
	}
	if (data != nullptr)
		XFree(data);
	XCloseDisplay(display);
	return found;
}
