#include "DisplayServer.h"

#include <AppDefs.h>
#include <Application.h>
#include <Beep.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>
#include <PlatformTrace.h>

#include "Canvas.h"
#include "IconColorMap.h"
#include "Window.h"
#include "registry/AppIdentity.h"
#include "launch/ProgramLauncher.h"
#include "registry/AppRegistry.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace bekit {

namespace {

std::atomic<uint32> sModifiers{0};

// Xlib's default error handler ends the process. A host window destroyed from outside
// makes every later request on it fail; those windows are noted and closed instead.
// Both live for the whole process, never destroyed: the display thread keeps running while
// exit() runs static destructors.
std::mutex& sXErrorLock = *new std::mutex;
std::set<unsigned long>& sDeadXWindows = *new std::set<unsigned long>;

int IgnoreXError(Display*, XErrorEvent* event)
{
	if (event->error_code == BadWindow || event->error_code == BadDrawable) {
		std::lock_guard<std::mutex> guard(sXErrorLock);
		sDeadXWindows.insert(event->resourceid);
	}
	return 0;
}

// A host destroyed from outside: SDL says nothing, X does. The X event is only valid while
// SDL hands it over, so it is looked at here and never queued.
// The X time of the user's last click or key: what a program started now is told, so that
// its window counts as the answer to that input.
std::atomic<unsigned long> sLastUserTime{0};
std::atomic<uint32> sStartupCount{0};

std::string StartupId()
{
	unsigned long time = sLastUserTime.load();
	if (time == 0)
		return "";
	return "bekit-" + std::to_string(getpid()) + "-" + std::to_string(++sStartupCount) + "_TIME"
		+ std::to_string(time);
}

int WatchXEvents(void*, SDL_Event* event)
{
	if (event->type != SDL_SYSWMEVENT)
		return 1;
	const SDL_SysWMmsg* msg = event->syswm.msg;
	if (msg != nullptr && msg->subsystem == SDL_SYSWM_X11) {
		const XEvent& x = msg->msg.x11.event;
		if (x.type == ButtonPress)
			sLastUserTime.store(x.xbutton.time);
		else if (x.type == KeyPress)
			sLastUserTime.store(x.xkey.time);
	}
	if (msg != nullptr && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify) {
		std::lock_guard<std::mutex> guard(sXErrorLock);
		sDeadXWindows.insert(msg->msg.x11.event.xdestroywindow.window);
	}
	return 0;
}

// A host's X window and its connection; false when the host is not on X.
bool XWindowOf(SDL_Window* window, Display** display, Window* xwindow)
{
	if (window == nullptr)
		return false;
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return false;
	*display = info.info.x11.display;
	*xwindow = info.info.x11.window;
	return true;
}

// A kit window's position is its content area's. Under a reparenting window manager that
// holds only with static gravity: with the default the frame's corner lands on the position
// and the content sits a title bar lower, so a saved frame crept on every start. SDL rewrites
// the size hints as it changes limits, so this is said again after each such change.
void KeepStaticGravity(SDL_Window* window)
{
	Display* display = nullptr;
	Window xwindow = 0;
	if (!XWindowOf(window, &display, &xwindow))
		return;
	XSizeHints* hints = XAllocSizeHints();
	if (hints == nullptr)
		return;
	long supplied = 0;
	if (!XGetWMNormalHints(display, xwindow, hints, &supplied))
		hints->flags = 0;
	if ((hints->flags & PWinGravity) == 0 || hints->win_gravity != StaticGravity) {
		hints->flags |= PWinGravity | PPosition | USPosition;
		hints->win_gravity = StaticGravity;
		XSetWMNormalHints(display, xwindow, hints);
		XFlush(display);
	}
	XFree(hints);
}

// The startup notification this process was started with names the user's input that
// started it: the first window carries it, so the window manager lets it take the focus
// and stand in front (_NET_WM_USER_TIME is what it compares). Used once; programs this one
// starts get their own.
void TakeStartupId(SDL_Window* window)
{
	static bool taken = false;
	if (taken)
		return;
	taken = true;
	const char* value = std::getenv("DESKTOP_STARTUP_ID");
	if (value == nullptr || *value == '\0')
		return;
	std::string id = value;
	unsetenv("DESKTOP_STARTUP_ID");
	Display* display = nullptr;
	Window xwindow = 0;
	if (!XWindowOf(window, &display, &xwindow))
		return;
	XChangeProperty(display, xwindow, XInternAtom(display, "_NET_STARTUP_ID", False),
		XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
		reinterpret_cast<const unsigned char*>(id.c_str()), int(id.size()));
	size_t mark = id.rfind("_TIME");
	if (mark != std::string::npos) {
		long time = std::strtol(id.c_str() + mark + 5, nullptr, 10);
		if (time > 0) {
			XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_USER_TIME", False), XA_CARDINAL,
				32, PropModeReplace, reinterpret_cast<const unsigned char*>(&time), 1);
		}
	}
	XFlush(display);
}

// Places the content area at x, y. SDL's own move subtracts the frame's extents, which with
// static gravity would put the content that far off.
void MoveXWindow(SDL_Window* window, int32 x, int32 y)
{
	Display* display = nullptr;
	Window xwindow = 0;
	if (!XWindowOf(window, &display, &xwindow)) {
		SDL_SetWindowPosition(window, x, y);
		return;
	}
	XMoveWindow(display, xwindow, x, y);
	XFlush(display);
}

// The bell has its own connection: it may ring from any thread.
std::mutex sBellLock;
Display* sBellDisplay = nullptr;

void RingXBell()
{
	std::lock_guard<std::mutex> guard(sBellLock);
	if (sBellDisplay == nullptr)
		return;
	XBell(sBellDisplay, 0);
	XFlush(sBellDisplay);
}

uint32 KitModifiers(uint16 mod)
{
	uint32 m = 0;
	if (mod & KMOD_SHIFT)
		m |= B_SHIFT_KEY;
	if (mod & KMOD_ALT)
		m |= B_COMMAND_KEY;
	if (mod & KMOD_CTRL)
		m |= B_CONTROL_KEY;
	if (mod & KMOD_GUI)
		m |= B_OPTION_KEY;
	if (mod & KMOD_CAPS)
		m |= B_CAPS_LOCK;
	return m;
}

uint16 SdlModifiers(uint32 m)
{
	uint16 mod = 0;
	if (m & B_SHIFT_KEY)
		mod |= KMOD_LSHIFT;
	if (m & B_COMMAND_KEY)
		mod |= KMOD_LALT;
	if (m & B_CONTROL_KEY)
		mod |= KMOD_LCTRL;
	if (m & B_OPTION_KEY)
		mod |= KMOD_LGUI;
	return mod;
}

// The kit's key byte for an SDL key, 0 for keys that produce none.
int32 KeyByte(SDL_Keycode sym, uint16 mod, int32* rawKey)
{
	*rawKey = 0;
	switch (sym) {
		case SDLK_RETURN:
		case SDLK_KP_ENTER: return B_ENTER;
		case SDLK_ESCAPE: return B_ESCAPE;
		case SDLK_TAB: return B_TAB;
		case SDLK_BACKSPACE: return B_BACKSPACE;
		case SDLK_DELETE: return B_DELETE;
		case SDLK_UP: return B_UP_ARROW;
		case SDLK_DOWN: return B_DOWN_ARROW;
		case SDLK_LEFT: return B_LEFT_ARROW;
		case SDLK_RIGHT: return B_RIGHT_ARROW;
		case SDLK_HOME: return B_HOME;
		case SDLK_END: return B_END;
		case SDLK_PAGEUP: return B_PAGE_UP;
		case SDLK_PAGEDOWN: return B_PAGE_DOWN;
		case SDLK_INSERT: return B_INSERT;
		default: break;
	}
	if (sym >= SDLK_F1 && sym <= SDLK_F12) {
		*rawKey = B_F1_KEY + int32(sym - SDLK_F1);
		return B_FUNCTION_KEY;
	}
	if (sym >= 32 && sym < 127) {
		int32 c = int32(sym);
		if ((mod & KMOD_SHIFT) && c >= 'a' && c <= 'z')
			c -= 'a' - 'A';
		return c;
	}
	return 0;
}

SDL_Keycode SdlKey(int32 key)
{
	switch (key) {
		case B_ENTER: return SDLK_RETURN;
		case B_ESCAPE: return SDLK_ESCAPE;
		case B_TAB: return SDLK_TAB;
		case B_BACKSPACE: return SDLK_BACKSPACE;
		case B_DELETE: return SDLK_DELETE;
		case B_UP_ARROW: return SDLK_UP;
		case B_DOWN_ARROW: return SDLK_DOWN;
		case B_LEFT_ARROW: return SDLK_LEFT;
		case B_RIGHT_ARROW: return SDLK_RIGHT;
		case B_HOME: return SDLK_HOME;
		case B_END: return SDLK_END;
		case B_PAGE_UP: return SDLK_PAGEUP;
		case B_PAGE_DOWN: return SDLK_PAGEDOWN;
		default: break;
	}
	if (key >= 'A' && key <= 'Z')
		return SDL_Keycode(key - 'A' + 'a');
	return SDL_Keycode(key);
}

}  // namespace

struct DisplayServer::Impl {
	struct Host {
		SDL_Window* window = nullptr;
		uint32 sdlId = 0;
		unsigned long xid = 0;
		BMessenger target;
		bool popup = false;
		bool modal = false;
		bool shown = false;
		bool dead = false;
		bool traced = false;
		bool drawn = false;
		std::string title;
		std::vector<uint32> frame;
		int32 frameWidth = 0;
		int32 frameHeight = 0;
		PixelRect dirty;
		int32 knownWidth = 0;
		int32 knownHeight = 0;
		// Sizes bekit set itself: their size events are echoes, not the user's doing.
		std::deque<std::pair<int32, int32>> expected;

		void SetSize(int32 w, int32 h)
		{
			knownWidth = w;
			knownHeight = h;
			expected.emplace_back(w, h);
			if (expected.size() > 64)
				expected.pop_front();
		}

		// A size from outside (the window manager's maximize, a resize tool) supersedes every
		// size still pending: a later report that happens to equal one of them is no echo.
		bool IsEcho(int32 w, int32 h)
		{
			for (auto it = expected.begin(); it != expected.end(); ++it) {
				if (it->first == w && it->second == h) {
					expected.erase(expected.begin(), it + 1);
					return true;
				}
			}
			expected.clear();
			return false;
		}
	};

	std::thread thread;
	std::thread::id threadId;
	std::mutex lock;
	std::deque<std::function<void()>> commands;
	std::map<int32, Host> hosts;
	int32 nextHost = 1;
	uint32 wakeEvent = 0;
	uint32 syncEvent = 0;
	bool x11 = false;

	// Input state of our own: pushed events bypass SDL's.
	uint32 buttons = 0;
	int32 activeHost = 0;
	std::vector<int32> activation;
	int32 lastClickHost = 0;
	bigtime_t lastClickTime = 0;
	int32 lastClickX = 0;
	int32 lastClickY = 0;
	int32 clicks = 0;
	int32 captureHost = 0;

	// The headless drivers cannot wake SDL_WaitEventTimeout (it polls every millisecond),
	// so there the loop sleeps on a condition that every push notifies.
	bool headless = false;
	std::mutex wakeLock;
	std::condition_variable wakeCondition;
	bool woken = false;

	void Push(SDL_Event* e)
	{
		SDL_PushEvent(e);
		if (headless) {
			std::lock_guard<std::mutex> guard(wakeLock);
			woken = true;
			wakeCondition.notify_one();
		}
	}

	void Wake()
	{
		SDL_Event e;
		std::memset(&e, 0, sizeof(e));
		e.type = wakeEvent;
		Push(&e);
	}

	void Run(std::function<void()> command)
	{
		if (std::this_thread::get_id() == threadId) {
			command();
			return;
		}
		std::promise<void> done;
		auto future = done.get_future();
		{
			std::lock_guard<std::mutex> guard(lock);
			commands.push_back([&]() {
				command();
				done.set_value();
			});
		}
		Wake();
		future.wait();
	}

	void RunCommands()
	{
		for (;;) {
			std::function<void()> command;
			{
				std::lock_guard<std::mutex> guard(lock);
				if (commands.empty())
					return;
				command = std::move(commands.front());
				commands.pop_front();
			}
			command();
		}
	}

	// Only under `lock`.
	Host* FindBySdl(uint32 sdlId)
	{
		for (auto& [id, host] : hosts) {
			if (host.sdlId == sdlId)
				return &host;
		}
		return nullptr;
	}

	int32 IdBySdl(uint32 sdlId)
	{
		for (auto& [id, host] : hosts) {
			if (host.sdlId == sdlId)
				return id;
		}
		return 0;
	}

	void Send(const Host& host, BMessage& message)
	{
		if (host.popup)
			message.AddBool("be:popup", true);
		host.target.SendMessage(&message);
	}

	bool ModalBlocks(int32 id)
	{
		bool anyModal = false;
		for (auto& [hid, host] : hosts) {
			// From its creation on, before its first frame is up: Go blocks at once.
			if (host.modal && !host.dead)
				anyModal = true;
		}
		if (!anyModal)
			return false;
		auto it = hosts.find(id);
		return it == hosts.end() || !it->second.modal;
	}

	// `raise`: also stack it above the others. A window just shown is not raised: it comes
	// up on top or where the window manager puts it, and a raise that comes late (on a busy
	// machine) would take it back over a window the user clicked since.
	void SetActive(int32 id, bool raise = true)
	{
		if (id == activeHost)
			return;
		auto old = hosts.find(activeHost);
		if (old != hosts.end()) {
			BMessage m(B_WINDOW_ACTIVATED);
			m.AddInt64("when", system_time());
			m.AddBool("active", false);
			old->second.target.SendMessage(&m);
		}
		activeHost = id;
		activation.erase(std::remove(activation.begin(), activation.end(), id), activation.end());
		auto now = hosts.find(id);
		if (now != hosts.end()) {
			activation.push_back(id);
			BMessage m(B_WINDOW_ACTIVATED);
			m.AddInt64("when", system_time());
			m.AddBool("active", true);
			now->second.target.SendMessage(&m);
			if (!x11 || now->second.window == nullptr || !raise)
				return;
			SDL_RaiseWindow(now->second.window);
		}
	}

	void Forget(int32 id)
	{
		activation.erase(std::remove(activation.begin(), activation.end(), id), activation.end());
		if (activeHost == id) {
			activeHost = 0;
			for (auto it = activation.rbegin(); it != activation.rend(); ++it) {
				auto h = hosts.find(*it);
				if (h != hosts.end() && h->second.shown && !h->second.popup) {
					int32 next = *it;
					SetActive(next);
					break;
				}
			}
		}
		if (captureHost == id)
			captureHost = 0;
	}

	void Blit(Host& host, const PixelRect& area)
	{
		if (host.window == nullptr || host.dead || host.frame.empty())
			return;
		SDL_Surface* surface = SDL_GetWindowSurface(host.window);
		if (surface == nullptr)
			return;
		PixelRect r = area.Intersect(PixelRect{0, 0, std::min(host.frameWidth, surface->w) - 1,
			std::min(host.frameHeight, surface->h) - 1});
		if (r.IsEmpty())
			return;
		int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
		const uint32* src = host.frame.data() + size_t(r.top) * size_t(host.frameWidth) + size_t(r.left);
		uint8* dst = static_cast<uint8*>(surface->pixels) + size_t(r.top) * size_t(surface->pitch)
			+ size_t(r.left) * surface->format->BytesPerPixel;
		if (SDL_MUSTLOCK(surface))
			SDL_LockSurface(surface);
		SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, src, host.frameWidth * 4,
			surface->format->format, dst, surface->pitch);
		if (SDL_MUSTLOCK(surface))
			SDL_UnlockSurface(surface);
		SDL_Rect rect{r.left, r.top, w, h};
		SDL_UpdateWindowSurfaceRects(host.window, &rect, 1);
		// The first time the whole frame reaches a shown window is what a person sees as the
		// window appearing; on X11 the update above has been synced with the server.
		if (!host.drawn && host.shown && r.left == 0 && r.top == 0 && w == host.frameWidth
			&& h == host.frameHeight) {
			host.drawn = true;
			if (host.traced && TraceEnabled())
				TraceEvent("{\"event\":\"window\",\"title\":" + JsonString(host.title)
					+ ",\"state\":\"drawn\"}");
		}
	}

	void PresentDirty()
	{
		std::lock_guard<std::mutex> guard(lock);
		for (auto& [id, host] : hosts) {
			if (!host.dirty.IsEmpty() && host.shown) {
				Blit(host, host.dirty);
				host.dirty = PixelRect();
			}
		}
	}

	void CheckDeadWindows()
	{
		std::set<unsigned long> dead;
		{
			std::lock_guard<std::mutex> guard(sXErrorLock);
			dead.swap(sDeadXWindows);
		}
		if (dead.empty())
			return;
		std::lock_guard<std::mutex> guard(lock);
		for (auto& [id, host] : hosts) {
			// SDL may replace a host's X window as it sets it up: ask for the one it has now.
			if (host.window != nullptr && !host.dead) {
				SDL_SysWMinfo info;
				SDL_VERSION(&info.version);
				if (SDL_GetWindowWMInfo(host.window, &info) && info.subsystem == SDL_SYSWM_X11)
					host.xid = info.info.x11.window;
			}
			if (host.xid != 0 && dead.count(host.xid) != 0 && !host.dead) {
				host.dead = true;
				if (!host.popup) {
					BMessage quit(B_QUIT_REQUESTED);
					host.target.SendMessage(&quit);
				}
			}
		}
	}

	void HandleMouseButton(const SDL_Event& e, bool down)
	{
		std::lock_guard<std::mutex> guard(lock);
		int32 id = IdBySdl(e.button.windowID);
		// While a button is held, the pressed host keeps the mouse (our own capture).
		if (!down && captureHost != 0)
			id = captureHost;
		auto it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
			return;
		Host& host = it->second;
		int32 x = e.button.x, y = e.button.y;
		if (!down && id != IdBySdl(e.button.windowID)) {
			// Coordinates relative to the capturing host.
			Host* other = FindBySdl(e.button.windowID);
			if (other != nullptr && other->window != nullptr && host.window != nullptr) {
				int ox, oy, hx, hy;
				SDL_GetWindowPosition(other->window, &ox, &oy);
				SDL_GetWindowPosition(host.window, &hx, &hy);
				x += ox - hx;
				y += oy - hy;
			}
		}
		uint32 bit = e.button.button == SDL_BUTTON_LEFT ? B_PRIMARY_MOUSE_BUTTON
			: e.button.button == SDL_BUTTON_RIGHT ? B_SECONDARY_MOUSE_BUTTON
			: B_TERTIARY_MOUSE_BUTTON;
		if (down) {
			if (ModalBlocks(id)) {
				beep();
				return;
			}
			buttons |= bit;
			captureHost = id;
			bigtime_t now = system_time();
			if (id == lastClickHost && now - lastClickTime < 500000
				&& std::abs(x - lastClickX) < 5 && std::abs(y - lastClickY) < 5)
				clicks++;
			else
				clicks = 1;
			lastClickHost = id;
			lastClickTime = now;
			lastClickX = x;
			lastClickY = y;
			if (!host.popup) {
				// A click raises the window even when this process still takes it for the
				// active one (the desktop's news of another window's focus may not be in yet).
				bool wasActive = id == activeHost;
				SetActive(id);
				if (x11 && host.window != nullptr) {
					if (wasActive)
						SDL_RaiseWindow(host.window);
					SDL_SetWindowInputFocus(host.window);
				}
			}
		} else {
			if ((buttons & bit) == 0)
				return;
			buttons &= ~bit;
			if (buttons == 0)
				captureHost = 0;
		}
		BMessage m(down ? B_MOUSE_DOWN : B_MOUSE_UP);
		m.AddInt64("when", system_time());
		m.AddPoint("where", BPoint(float(x), float(y)));
		m.AddInt32("buttons", int32(down ? buttons : buttons));
		m.AddInt32("modifiers", int32(sModifiers.load()));
		if (down)
			m.AddInt32("clicks", clicks);
		Send(host, m);
	}

	void HandleMotion(const SDL_Event& e)
	{
		std::lock_guard<std::mutex> guard(lock);
		int32 id = captureHost != 0 ? captureHost : IdBySdl(e.motion.windowID);
		auto it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
			return;
		int32 x = e.motion.x, y = e.motion.y;
		if (id != IdBySdl(e.motion.windowID)) {
			Host* other = FindBySdl(e.motion.windowID);
			if (other != nullptr && other->window != nullptr && it->second.window != nullptr) {
				int ox, oy, hx, hy;
				SDL_GetWindowPosition(other->window, &ox, &oy);
				SDL_GetWindowPosition(it->second.window, &hx, &hy);
				x += ox - hx;
				y += oy - hy;
			}
		}
		BMessage m(B_MOUSE_MOVED);
		m.AddInt64("when", system_time());
		m.AddPoint("where", BPoint(float(x), float(y)));
		m.AddInt32("buttons", int32(buttons));
		m.AddInt32("modifiers", int32(sModifiers.load()));
		Send(it->second, m);
	}

	void HandleKey(const SDL_Event& e, bool down)
	{
		uint16 mod = e.key.keysym.mod;
		uint32 kitMods = KitModifiers(mod);
		// Our own modifier state follows the modifier keys themselves.
		SDL_Keycode sym = e.key.keysym.sym;
		uint32 bit = 0;
		if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT)
			bit = B_SHIFT_KEY;
		else if (sym == SDLK_LCTRL || sym == SDLK_RCTRL)
			bit = B_CONTROL_KEY;
		else if (sym == SDLK_LALT || sym == SDLK_RALT)
			bit = B_COMMAND_KEY;
		else if (sym == SDLK_LGUI || sym == SDLK_RGUI)
			bit = B_OPTION_KEY;
		if (bit != 0) {
			uint32 m = sModifiers.load();
			sModifiers.store(down ? (m | bit) : (m & ~bit));
			return;
		}
		std::lock_guard<std::mutex> guard(lock);
		int32 id = IdBySdl(e.key.windowID);
		if (id == 0)
			id = activeHost;
		auto it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
			return;
		if (ModalBlocks(id))
			return;
		int32 rawKey = 0;
		int32 byte = KeyByte(sym, mod, &rawKey);
		if (byte == 0)
			return;
		BMessage m(down ? B_KEY_DOWN : B_KEY_UP);
		m.AddInt64("when", system_time());
		m.AddInt32("modifiers", int32(kitMods));
		m.AddInt32("key", rawKey != 0 ? rawKey : int32(e.key.keysym.scancode));
		m.AddInt8("byte", int8(byte));
		char bytes[2] = {char(byte), '\0'};
		m.AddString("bytes", bytes);
		m.AddInt32("raw_char", byte);
		if (e.key.repeat)
			m.AddInt32("be:key_repeat", 1);
		Send(it->second, m);
	}

	void HandleWindowEvent(const SDL_Event& e)
	{
		std::lock_guard<std::mutex> guard(lock);
		int32 id = IdBySdl(e.window.windowID);
		auto it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
			return;
		Host& host = it->second;
		switch (e.window.event) {
			case SDL_WINDOWEVENT_CLOSE: {
				BMessage m(B_QUIT_REQUESTED);
				if (!host.popup)
					host.target.SendMessage(&m);
				break;
			}
			case SDL_WINDOWEVENT_RESIZED:
			case SDL_WINDOWEVENT_SIZE_CHANGED: {
				int32 w = e.window.data1, h = e.window.data2;
				if (host.popup || host.IsEcho(w, h) || (w == host.knownWidth && h == host.knownHeight))
					break;
				host.knownWidth = w;
				host.knownHeight = h;
				BMessage m(B_WINDOW_RESIZED);
				m.AddInt64("when", system_time());
				m.AddFloat("width", float(w - 1));
				m.AddFloat("height", float(h - 1));
				host.target.SendMessage(&m);
				break;
			}
			case SDL_WINDOWEVENT_MOVED: {
				if (host.popup)
					break;
				BMessage m(B_WINDOW_MOVED);
				m.AddInt64("when", system_time());
				m.AddPoint("where", BPoint(float(e.window.data1), float(e.window.data2)));
				host.target.SendMessage(&m);
				break;
			}
			case SDL_WINDOWEVENT_MAXIMIZED: {
				// The zoom control. The window manager's maximized frame stands (its size comes
				// as a size change like any other, and so does the frame an un-maximize gives
				// back); the window's zoom hook then asks for what it wants within it. Undoing
				// the maximize here raced that hook's own resize with the restore.
				BMessage m(B_ZOOM);
				host.target.SendMessage(&m);
				break;
			}
			case SDL_WINDOWEVENT_FOCUS_GAINED:
				if (host.popup) {
					// A pop-up never keeps the focus: its owner does.
					for (auto& [oid, other] : hosts) {
						if (oid == activeHost && other.window != nullptr && x11)
							SDL_SetWindowInputFocus(other.window);
					}
				} else {
					SetActive(id);
				}
				break;
			case SDL_WINDOWEVENT_FOCUS_LOST: {
				// The desktop gave the focus to another program. A pop-up of ours takes it
				// for a moment too; that is no deactivation.
				bool popupShown = false;
				for (auto& [oid, other] : hosts) {
					if (other.popup && other.shown)
						popupShown = true;
				}
				if (id == activeHost && !popupShown && !host.popup) {
					BMessage m(B_WINDOW_ACTIVATED);
					m.AddInt64("when", system_time());
					m.AddBool("active", false);
					host.target.SendMessage(&m);
					activeHost = 0;
				}
				break;
			}
			case SDL_WINDOWEVENT_EXPOSED:
				Blit(host, PixelRect{0, 0, host.frameWidth - 1, host.frameHeight - 1});
				break;
			default:
				break;
		}
	}

	void Loop(std::promise<std::pair<bool, std::string>>* ready)
	{
		threadId = std::this_thread::get_id();
		SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
		// SDL drops a click that comes within a few milliseconds of the focus arriving: on a
		// busy machine the focus and the first click are read together, and the click was lost.
		// A kit window acts on the click that activates it.
		SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
		SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
		SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
		// bekit draws every pixel itself and hands SDL finished frames. An accelerated
		// window framebuffer would only copy them through OpenGL, which on a machine without
		// a GPU loads the software rasteriser: about 60 MiB and 30 threads per program, and
		// twice the time to the first frame. Shared-memory X images do the same copy.
		SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
		const char* requested = std::getenv("SDL_VIDEODRIVER");
		bool haveDesktop = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
		if ((requested == nullptr || *requested == '\0') && !haveDesktop)
			SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
		if (SDL_Init(SDL_INIT_VIDEO) != 0) {
			std::fprintf(stderr, "bekit: no display (%s); using the headless one\n", SDL_GetError());
			SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
			if (SDL_Init(SDL_INIT_VIDEO) != 0) {
				std::fprintf(stderr, "bekit: cannot start the display: %s\n", SDL_GetError());
				ready->set_value({false, ""});
				return;
			}
		}
		std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
		x11 = driver == "x11";
		wakeEvent = SDL_RegisterEvents(2);
		syncEvent = wakeEvent + 1;
		if (x11) {
			XSetErrorHandler(IgnoreXError);
			SDL_SetEventFilter(WatchXEvents, nullptr);
			SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
			std::lock_guard<std::mutex> guard(sBellLock);
			sBellDisplay = XOpenDisplay(nullptr);
			if (sBellDisplay != nullptr)
				SetBeepHandler(RingXBell);
		}
		headless = driver == "dummy" || driver == "offscreen";
		ready->set_value({headless, driver});

		for (;;) {
			SDL_Event e;
			if (headless) {
				bool any = false;
				while (SDL_PollEvent(&e)) {
					Handle(e);
					any = true;
				}
				if (!any) {
					std::unique_lock<std::mutex> guard(wakeLock);
					wakeCondition.wait_for(guard, std::chrono::milliseconds(20), [this] { return woken; });
					woken = false;
				}
			} else if (SDL_WaitEventTimeout(&e, 50)) {
				do {
					Handle(e);
				} while (SDL_PollEvent(&e));
			}
			RunCommands();
			if (x11)
				CheckDeadWindows();
			PresentDirty();
		}
	}

	void Handle(const SDL_Event& e)
	{
		if (e.type == syncEvent) {
			RunCommands();
			PresentDirty();
			static_cast<std::promise<void>*>(e.user.data1)->set_value();
			return;
		}
		switch (e.type) {
			case SDL_MOUSEBUTTONDOWN: HandleMouseButton(e, true); break;
			case SDL_MOUSEBUTTONUP: HandleMouseButton(e, false); break;
			case SDL_MOUSEMOTION: HandleMotion(e); break;
			case SDL_MOUSEWHEEL: {
				std::lock_guard<std::mutex> guard(lock);
				Host* host = FindBySdl(e.wheel.windowID);
				if (host != nullptr && !host->dead) {
					BMessage m(B_MOUSE_WHEEL_CHANGED);
					m.AddFloat("be:wheel_delta_x", float(e.wheel.x));
					m.AddFloat("be:wheel_delta_y", float(-e.wheel.y));
					Send(*host, m);
				}
				break;
			}
			case SDL_KEYDOWN: HandleKey(e, true); break;
			case SDL_KEYUP: HandleKey(e, false); break;
			case SDL_WINDOWEVENT: HandleWindowEvent(e); break;

			default: break;
		}
	}
};

namespace {

// A launch handed over by a second start brings the application's first window forward.
// This runs on the registry's listener thread: the application looper is never locked here,
// since its thread may be busy with a long command.
void ActivateFirstWindow()
{
	int32 application = be_app != nullptr ? be_app->bekit_Id() : -1;
	for (int32 id : BLooper::bekit_Loopers()) {
		if (id == application)
			continue;
		BLooper* looper = BLooper::bekit_LockLooper(id);
		if (looper == nullptr)
			continue;
		bool window = looper->bekit_IsWindow();
		if (window)
			static_cast<BWindow*>(looper)->Activate(true);
		looper->Unlock();
		if (window)
			return;
	}
}

// The host window shows the application's own icon, from its resources.
void SetHostIcon(SDL_Window* window)
{
	const AppIdentity& identity = ReadOwnResources();
	if (!identity.hasLargeIcon)
		return;
	uint8 rgba[32 * 32 * 4];
	IconColorMap::ToRGBA(identity.largeIcon, 32 * 32, rgba);
	SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba, 32, 32, 32, 32 * 4,
		SDL_PIXELFORMAT_RGBA32);
	if (icon == nullptr)
		return;
	SDL_SetWindowIcon(window, icon);
	SDL_FreeSurface(icon);
}

}  // namespace

DisplayServer& DisplayServer::Get()
{
	static DisplayServer* sServer = new DisplayServer();
	return *sServer;
}

DisplayServer::DisplayServer()
	:
	fImpl(new Impl()),
	fHeadless(true)
{
	std::promise<std::pair<bool, std::string>> ready;
	auto future = ready.get_future();
	fImpl->thread = std::thread([this, &ready]() { fImpl->Loop(&ready); });
	fImpl->thread.detach();
	auto [headless, driver] = future.get();
	fHeadless = headless;
	fDriver = driver;
	AppRegistry::SetActivateHandler(ActivateFirstWindow);
	if (driver == "x11")
		ProgramLauncher::SetStartupIdSource(StartupId);
}

int32 DisplayServer::CreateHost(const HostOptions& options, const BMessenger& target)
{
	if (fDriver.empty())
		return 0;
	int32 result = 0;
	fImpl->Run([&]() {
		uint32 flags = SDL_WINDOW_HIDDEN;
		if (options.popup)
			flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR
				| SDL_WINDOW_ALWAYS_ON_TOP;
		else if (options.resizable)
			flags |= SDL_WINDOW_RESIZABLE;
		SDL_Window* window = SDL_CreateWindow(options.title.c_str(), options.x, options.y,
			std::max<int32>(1, options.width), std::max<int32>(1, options.height), flags);
		if (window == nullptr) {
			std::fprintf(stderr, "bekit: cannot create a window: %s\n", SDL_GetError());
			return;
		}
		if (!options.popup)
			SetHostIcon(window);
		if (fImpl->x11 && !options.popup) {
			KeepStaticGravity(window);
			TakeStartupId(window);
		}
		// SDL may put a new X window in place of the first when the surface is first asked for
		// (an accelerated one needs a window made for it): done while hidden, the window the
		// desktop sees once shown is the one kept.
		SDL_GetWindowSurface(window);
		Impl::Host host;
		host.window = window;
		host.sdlId = SDL_GetWindowID(window);
		host.target = target;
		host.popup = options.popup;
		host.modal = options.modal;
		host.traced = options.traced;
		host.title = options.title;
		host.knownWidth = options.width;
		host.knownHeight = options.height;
		if (fImpl->x11) {
			SDL_SysWMinfo info;
			SDL_VERSION(&info.version);
			if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
				host.xid = info.info.x11.window;
		}
		std::lock_guard<std::mutex> guard(fImpl->lock);
		result = fImpl->nextHost++;
		fImpl->hosts[result] = std::move(host);
	});
	return result;
}

void DisplayServer::DestroyHost(int32 id)
{
	fImpl->Run([&]() {
		SDL_Window* window = nullptr;
		{
			std::lock_guard<std::mutex> guard(fImpl->lock);
			auto it = fImpl->hosts.find(id);
			if (it == fImpl->hosts.end())
				return;
			window = it->second.window;
			bool dead = it->second.dead;
			fImpl->hosts.erase(it);
			fImpl->Forget(id);
			if (dead)
				window = nullptr;
		}
		if (window != nullptr)
			SDL_DestroyWindow(window);
	});
}

void DisplayServer::ShowHost(int32 id, bool show)
{
	fImpl->Run([&]() {
		std::lock_guard<std::mutex> guard(fImpl->lock);
		auto it = fImpl->hosts.find(id);
		if (it == fImpl->hosts.end() || it->second.dead)
			return;
		Impl::Host& host = it->second;
		if (host.shown == show)
			return;
		host.shown = show;
		if (show) {
			int32 previous = fImpl->activeHost;
			SDL_ShowWindow(host.window);
			fImpl->Blit(host, PixelRect{0, 0, host.frameWidth - 1, host.frameHeight - 1});
			if (!host.popup) {
				fImpl->SetActive(id, false);
			} else if (fImpl->x11) {
				auto owner = fImpl->hosts.find(previous);
				if (owner != fImpl->hosts.end() && owner->second.window != nullptr)
					SDL_SetWindowInputFocus(owner->second.window);
			}
		} else {
			SDL_HideWindow(host.window);
			fImpl->Forget(id);
		}
	});
}

void DisplayServer::SetTitle(int32 id, const char* title)
{
	std::string copy = title ? title : "";
	fImpl->Run([&]() {
		std::lock_guard<std::mutex> guard(fImpl->lock);
		auto it = fImpl->hosts.find(id);
		if (it != fImpl->hosts.end() && !it->second.dead) {
			SDL_SetWindowTitle(it->second.window, copy.c_str());
			it->second.title = copy;
		}
	});
}

void DisplayServer::MoveHost(int32 id, int32 x, int32 y)
{
	fImpl->Run([&]() {
		std::lock_guard<std::mutex> guard(fImpl->lock);
		auto it = fImpl->hosts.find(id);
		if (it == fImpl->hosts.end() || it->second.dead)
			return;
		if (fImpl->x11 && !it->second.popup)
			MoveXWindow(it->second.window, x, y);
		else
			SDL_SetWindowPosition(it->second.window, x, y);
	});
}

void DisplayServer::ResizeHost(int32 id, int32 width, int32 height)
{
	fImpl->Run([&]() {
		std::lock_guard<std::mutex> guard(fImpl->lock);
		auto it = fImpl->hosts.find(id);
		if (it == fImpl->hosts.end() || it->second.dead)
			return;
		it->second.SetSize(width, height);
		SDL_SetWindowSize(it->second.window, std::max<int32>(1, width), std::max<int32>(1, height));
		if (fImpl->x11 && !it->second.popup)
			KeepStaticGravity(it->second.window);
	});
}

void DisplayServer::SetSizeLimits(int32 id, int32 minWidth, int32 maxWidth, int32 minHeight,
	int32 maxHeight)
{
	fImpl->Run([&]() {
		std::lock_guard<std::mutex> guard(fImpl->lock);
		auto it = fImpl->hosts.find(id);
		if (it == fImpl->hosts.end() || it->second.dead)
			return;
		// SDL refuses a maximum below the minimum; the window clamps by its own rule anyway.
		int32 minW = std::max<int32>(1, minWidth), minH = std::max<int32>(1, minHeight);
		// SDL may resize the host to fit; that is not the user's doing either.
		auto note = [&]() {
			int w = 0, h = 0;
			SDL_GetWindowSize(it->second.window, &w, &h);
			if (w != it->second.knownWidth || h != it->second.knownHeight)
				it->second.SetSize(w, h);
		};
		SDL_SetWindowMinimumSize(it->second.window, minW, minH);
		note();
		SDL_SetWindowMaximumSize(it->second.window, std::max(minW, maxWidth), std::max(minH, maxHeight));
		note();
		if (fImpl->x11 && !it->second.popup)
			KeepStaticGravity(it->second.window);
	});
}

void DisplayServer::Activate(int32 id)
{
	fImpl->Run([&]() {
		std::lock_guard<std::mutex> guard(fImpl->lock);
		auto it = fImpl->hosts.find(id);
		if (it != fImpl->hosts.end() && it->second.shown && !it->second.popup)
			fImpl->SetActive(id);
	});
}

void DisplayServer::Present(int32 id, const Canvas& canvas, const PixelRect& damage)
{
	{
		std::lock_guard<std::mutex> guard(fImpl->lock);
		auto it = fImpl->hosts.find(id);
		if (it == fImpl->hosts.end())
			return;
		Impl::Host& host = it->second;
		int32 w = canvas.Width(), h = canvas.Height();
		PixelRect area = damage.Intersect(PixelRect{0, 0, w - 1, h - 1});
		if (host.frameWidth != w || host.frameHeight != h) {
			host.frame.assign(size_t(w) * size_t(h), 0xffd8d8d8u);
			host.frameWidth = w;
			host.frameHeight = h;
			area = PixelRect{0, 0, w - 1, h - 1};
		}
		if (area.IsEmpty())
			return;
		const uint32* src = canvas.Pixels();
		for (int32 y = area.top; y <= area.bottom; y++) {
			std::memcpy(host.frame.data() + size_t(y) * size_t(w) + size_t(area.left),
				src + size_t(y) * size_t(w) + size_t(area.left),
				size_t(area.right - area.left + 1) * 4);
		}
		host.dirty = host.dirty.Union(area);
	}
	fImpl->Wake();
}

bool DisplayServer::Snapshot(int32 id, std::vector<uint32>* pixels, int32* width, int32* height)
{
	std::lock_guard<std::mutex> guard(fImpl->lock);
	auto it = fImpl->hosts.find(id);
	if (it == fImpl->hosts.end() || it->second.frame.empty())
		return false;
	*pixels = it->second.frame;
	*width = it->second.frameWidth;
	*height = it->second.frameHeight;
	return true;
}

BRect DisplayServer::ScreenFrame()
{
	SDL_Rect r{0, 0, 1024, 768};
	if (!fDriver.empty())
		fImpl->Run([&]() { SDL_GetDisplayBounds(0, &r); });
	return BRect(float(r.x), float(r.y), float(r.x + r.w - 1), float(r.y + r.h - 1));
}

BRect DisplayServer::UsableFrame()
{
	SDL_Rect r{0, 0, 1024, 768};
	if (!fDriver.empty()) {
		fImpl->Run([&]() {
			if (SDL_GetDisplayUsableBounds(0, &r) != 0)
				SDL_GetDisplayBounds(0, &r);
		});
	}
	return BRect(float(r.x), float(r.y), float(r.x + r.w - 1), float(r.y + r.h - 1));
}

uint32 DisplayServer::SdlIdOf(int32 id)
{
	// SDL numbers its windows from 1, so 0 says the host is gone.
	std::lock_guard<std::mutex> guard(fImpl->lock);
	auto it = fImpl->hosts.find(id);
	return it == fImpl->hosts.end() ? 0 : it->second.sdlId;
}

void DisplayServer::InjectMouseButton(int32 id, int32 x, int32 y, bool down)
{
	uint32 sdlId = SdlIdOf(id);
	if (sdlId == 0)
		return;
	SDL_Event e;
	std::memset(&e, 0, sizeof(e));
	e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
	e.button.windowID = sdlId;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
	e.button.clicks = 1;
	e.button.x = x;
	e.button.y = y;
	fImpl->Push(&e);
}

void DisplayServer::InjectMouseMove(int32 id, int32 x, int32 y)
{
	uint32 sdlId = SdlIdOf(id);
	if (sdlId == 0)
		return;
	SDL_Event e;
	std::memset(&e, 0, sizeof(e));
	e.type = SDL_MOUSEMOTION;
	e.motion.windowID = sdlId;
	e.motion.x = x;
	e.motion.y = y;
	fImpl->Push(&e);
}

void DisplayServer::InjectFunctionKey(int32 id, int32 rawKey, uint32 mods)
{
	if (rawKey < B_F1_KEY || rawKey > B_F12_KEY)
		return;
	InjectKey(id, -(int32(SDLK_F1) + rawKey - B_F1_KEY), mods);
}

void DisplayServer::InjectKey(int32 id, int32 key, uint32 mods)
{
	uint32 sdlId = SdlIdOf(id);
	if (sdlId == 0)
		return;
	for (bool down : {true, false}) {
		SDL_Event e;
		std::memset(&e, 0, sizeof(e));
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.windowID = sdlId;
		e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		// A negative key is an SDL key code already (function keys).
		e.key.keysym.sym = key < 0 ? SDL_Keycode(-key) : SdlKey(key);
		e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
		e.key.keysym.mod = SdlModifiers(mods) | ((key >= 'A' && key <= 'Z') ? KMOD_LSHIFT : 0);
		fImpl->Push(&e);
	}
}

void DisplayServer::InjectResize(int32 id, int32 width, int32 height)
{
	uint32 sdlId = SdlIdOf(id);
	if (sdlId == 0)
		return;
	SDL_Event e;
	std::memset(&e, 0, sizeof(e));
	e.type = SDL_WINDOWEVENT;
	e.window.windowID = sdlId;
	e.window.event = SDL_WINDOWEVENT_RESIZED;
	e.window.data1 = width;
	e.window.data2 = height;
	fImpl->Push(&e);
}

void DisplayServer::Sync()
{
	if (fDriver.empty())
		return;
	std::promise<void> done;
	auto future = done.get_future();
	SDL_Event e;
	std::memset(&e, 0, sizeof(e));
	e.type = fImpl->syncEvent;
	e.user.data1 = &done;
	if (SDL_PushEvent(&e) != 1)
		return;
	if (fImpl->headless) {
		std::lock_guard<std::mutex> guard(fImpl->wakeLock);
		fImpl->woken = true;
		fImpl->wakeCondition.notify_one();
	}
	future.wait();
}

bool DisplayServer::FrontHostFrame(BRect* frame)
{
	if (fDriver.empty())
		return false;
	bool found = false;
	fImpl->Run([&]() {
		std::lock_guard<std::mutex> guard(fImpl->lock);
		std::vector<int32> order = fImpl->activation;
		if (fImpl->activeHost != 0)
			order.push_back(fImpl->activeHost);
		for (auto it = order.rbegin(); it != order.rend() && !found; ++it) {
			auto h = fImpl->hosts.find(*it);
			if (h == fImpl->hosts.end() || !h->second.shown || h->second.popup || h->second.dead
				|| h->second.window == nullptr)
				continue;
			int x = 0, y = 0;
			SDL_GetWindowPosition(h->second.window, &x, &y);
			*frame = BRect(float(x), float(y), float(x + h->second.knownWidth - 1),
				float(y + h->second.knownHeight - 1));
			found = true;
		}
	});
	return found;
}

int32 DisplayServer::ActiveHost()
{
	std::lock_guard<std::mutex> guard(fImpl->lock);
	return fImpl->activeHost;
}

}  // namespace bekit

uint32 modifiers()
{
	return bekit::sModifiers.load();
}
