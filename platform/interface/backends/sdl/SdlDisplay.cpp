#include "SdlDisplay.h"

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include "HostIcon.h"
#include "StartupId.h"
#include "X11DeadWindows.h"
#include "X11Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <future>

namespace bekit {

DisplayBackend* SdlDisplay::Open(std::string* why)
{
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
	bool haveDesktop =
		std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
	if ((requested == nullptr || *requested == '\0') && !haveDesktop)
		return nullptr;
	PreferX11(requested);
	if (SDL_Init(SDL_INIT_VIDEO) != 0) {
		*why = SDL_GetError();
		return nullptr;
	}
	// No kit window takes drops: none says it does (on X11, no XdndAware), so a file
	// dragged over one is not shown as welcome and then ignored.
	for (uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
		SDL_EventState(type, SDL_DISABLE);
	std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
	// SDL has no window framebuffer of its own on Wayland: there a window's pixels can only
	// reach the screen through OpenGL.
	if (driver == "wayland")
		SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
	return new SdlDisplay(driver);
}

// Under a Wayland session with Xwayland, X11 is used: a window drawn natively needs OpenGL,
// which without a GPU is the software rasteriser (about 100 MB and 30 threads more per
// program). Native Wayland is used only where there is no X display.
void SdlDisplay::PreferX11(const char* requested)
{
	const char* display = std::getenv("DISPLAY");
	if (display == nullptr || *display == '\0')
		return;
	if (requested == nullptr || *requested == '\0') {
		SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
	} else if (strcasecmp(requested, "wayland") == 0) {
		std::fprintf(stderr,
			"bekit: SDL_VIDEODRIVER=wayland: native Wayland windows draw only through OpenGL; "
			"using X11 (Xwayland) on DISPLAY=%s instead\n",
			display);
		SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
	}
}

SdlDisplay::SdlDisplay(const std::string& driver)
	: x11(driver == "x11"), bell(x11), calls([this]() { Wake(); })
{
	calls.BindToThisThread();
	wakeEvent = SDL_RegisterEvents(2);
	syncEvent = wakeEvent + 1;
	if (x11)
		WatchX11();
}

void SdlDisplay::Bell()
{
	bell.Ring();
}

std::string SdlDisplay::StartupId()
{
	return x11 ? NewStartupId() : "";
}

void SdlDisplay::Run()
{
	for (;;) {
		PumpEvents();
		calls.RunQueued();
		if (x11)
			CheckDeadWindows();
		PresentDirty();
	}
}

void SdlDisplay::PumpEvents()
{
	SDL_Event e;
	if (SDL_WaitEventTimeout(&e, 50)) {
		do {
			Handle(e);
		} while (SDL_PollEvent(&e));
	}
}

bool SdlDisplay::Push(SDL_Event* event)
{
	return SDL_PushEvent(event) == 1;
}

void SdlDisplay::Wake()
{
	SDL_Event e;
	std::memset(&e, 0, sizeof(e));
	e.type = wakeEvent;
	Push(&e);
}

SdlHost* SdlDisplay::FindBySdl(uint32 sdlId)
{
	for (auto& [id, host] : hosts) {
		if (host.sdlId == sdlId)
			return &host;
	}
	return nullptr;
}

int32 SdlDisplay::IdBySdl(uint32 sdlId)
{
	for (auto& [id, host] : hosts) {
		if (host.sdlId == sdlId)
			return id;
	}
	return 0;
}

void SdlDisplay::Send(const Host& host, BMessage& message)
{
	if (host.popup)
		message.AddBool("be:popup", true);
	host.target.SendMessage(&message);
}

bool SdlDisplay::ModalBlocks(int32 id)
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
void SdlDisplay::SetActive(int32 id, bool raise)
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

void SdlDisplay::Forget(int32 id)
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

void SdlDisplay::PresentDirty()
{
	std::lock_guard<std::mutex> guard(lock);
	for (auto& [id, host] : hosts) {
		if (!host.frame.dirty.IsEmpty() && host.shown) {
			host.Blit(host.frame.dirty);
			host.frame.dirty = PixelRect();
		}
	}
}

int32 SdlDisplay::CreateHost(const HostOptions& options, const BMessenger& target)
{
	int32 result = 0;
	calls.Call([&]() {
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
		if (x11 && !options.popup) {
			KeepStaticGravity(window);
			TakeStartupId(window);
		}
		if (x11 && options.modal && !options.popup) {
			std::lock_guard<std::mutex> guard(lock);
			int32 owner = options.owner;
			if (hosts.count(owner) == 0) {
				owner = activeHost;
				for (auto it = activation.rbegin(); owner == 0 && it != activation.rend(); ++it)
					owner = *it;
			}
			auto o = hosts.find(owner);
			MakeDialogOf(window, o != hosts.end() && !o->second.dead ? o->second.window : nullptr);
		}
		// SDL may put a new X window in place of the first when the surface is first asked for
		// (an accelerated one needs a window made for it): done while hidden, the window the
		// desktop sees once shown is the one kept.
		SDL_GetWindowSurface(window);
		Host host;
		host.window = window;
		host.sdlId = SDL_GetWindowID(window);
		host.target = target;
		host.popup = options.popup;
		host.modal = options.modal;
		host.traced = options.traced;
		host.title = options.title;
		host.knownWidth = options.width;
		host.knownHeight = options.height;
		if (x11)
			host.xid = XWindowIdOf(window);
		std::lock_guard<std::mutex> guard(lock);
		result = nextHost++;
		hosts[result] = std::move(host);
	});
	return result;
}

void SdlDisplay::DestroyHost(int32 id)
{
	calls.Call([&]() {
		SDL_Window* window = nullptr;
		{
			std::lock_guard<std::mutex> guard(lock);
			auto it = hosts.find(id);
			if (it == hosts.end())
				return;
			window = it->second.window;
			bool dead = it->second.dead;
			hosts.erase(it);
			Forget(id);
			if (dead)
				window = nullptr;
		}
		if (window != nullptr)
			SDL_DestroyWindow(window);
	});
}

void SdlDisplay::ShowHost(int32 id, bool show)
{
	calls.Call([&]() {
		std::lock_guard<std::mutex> guard(lock);
		auto it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
			return;
		Host& host = it->second;
		if (host.shown == show)
			return;
		host.shown = show;
		if (show) {
			int32 previous = activeHost;
			SDL_ShowWindow(host.window);
			host.BlitAll();
			if (!host.popup) {
				SetActive(id, false);
			} else if (x11) {
				auto owner = hosts.find(previous);
				if (owner != hosts.end() && owner->second.window != nullptr)
					SDL_SetWindowInputFocus(owner->second.window);
			}
		} else {
			SDL_HideWindow(host.window);
			Forget(id);
		}
	});
}

void SdlDisplay::SetClipboardText(const std::string& text, bool primary)
{
	calls.Call([&]() {
		if (primary)
			SDL_SetPrimarySelectionText(text.c_str());
		else
			SDL_SetClipboardText(text.c_str());
	});
}

std::string SdlDisplay::ClipboardText(bool primary)
{
	std::string text;
	calls.Call([&]() {
		char* got = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
		if (got != nullptr) {
			text = got;
			SDL_free(got);
		}
	});
	return text;
}

void SdlDisplay::SetTitle(int32 id, const std::string& title)
{
	calls.Call([&]() {
		std::lock_guard<std::mutex> guard(lock);
		auto it = hosts.find(id);
		if (it != hosts.end() && !it->second.dead) {
			SDL_SetWindowTitle(it->second.window, title.c_str());
			it->second.title = title;
		}
	});
}

void SdlDisplay::MoveHost(int32 id, int32 x, int32 y)
{
	calls.Call([&]() {
		std::lock_guard<std::mutex> guard(lock);
		auto it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
			return;
		if (x11 && !it->second.popup)
			MoveXWindow(it->second.window, x, y);
		else
			SDL_SetWindowPosition(it->second.window, x, y);
	});
}

void SdlDisplay::ResizeHost(int32 id, int32 width, int32 height)
{
	calls.Call([&]() {
		std::lock_guard<std::mutex> guard(lock);
		auto it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
			return;
		it->second.SetSize(width, height);
		SDL_SetWindowSize(it->second.window, std::max<int32>(1, width), std::max<int32>(1, height));
		if (x11 && !it->second.popup)
			KeepStaticGravity(it->second.window);
		// The window may meanwhile have been told of an older size from outside (the frame
		// an un-maximize gave back) that this one supersedes, and the echo of this one is not
		// passed on: the size the host has from now on follows every report already sent.
		if (!it->second.popup) {
			BMessage m(B_WINDOW_RESIZED);
			m.AddInt64("when", system_time());
			m.AddFloat("width", float(width - 1));
			m.AddFloat("height", float(height - 1));
			m.AddBool("be:asked", true);
			it->second.target.SendMessage(&m);
		}
	});
}

void SdlDisplay::SetSizeLimits(int32 id, int32 minWidth, int32 maxWidth, int32 minHeight,
	int32 maxHeight)
{
	calls.Call([&]() {
		std::lock_guard<std::mutex> guard(lock);
		auto it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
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
		SDL_SetWindowMaximumSize(it->second.window, std::max(minW, maxWidth),
			std::max(minH, maxHeight));
		note();
		if (x11 && !it->second.popup)
			KeepStaticGravity(it->second.window);
	});
}

void SdlDisplay::Activate(int32 id)
{
	calls.Call([&]() {
		std::lock_guard<std::mutex> guard(lock);
		auto it = hosts.find(id);
		if (it != hosts.end() && it->second.shown && !it->second.popup)
			SetActive(id);
	});
}

void SdlDisplay::Present(int32 id, const Canvas& canvas, const PixelRect& damage)
{
	{
		std::lock_guard<std::mutex> guard(lock);
		auto it = hosts.find(id);
		if (it == hosts.end())
			return;
		if (!it->second.frame.Take(canvas, damage))
			return;
	}
	Wake();
}

#ifdef BEKIT_TEST_HOOKS
bool SdlDisplay::Snapshot(int32 id, testhook::Frame* frame)
{
	std::lock_guard<std::mutex> guard(lock);
	auto it = hosts.find(id);
	if (it == hosts.end() || it->second.frame.Empty())
		return false;
	frame->pixels = it->second.frame.pixels;
	frame->width = it->second.frame.width;
	frame->height = it->second.frame.height;
	return true;
}
#endif

BRect SdlDisplay::ScreenFrame()
{
	SDL_Rect r{0, 0, 1024, 768};
	calls.Call([&]() { SDL_GetDisplayBounds(0, &r); });
	return BRect(float(r.x), float(r.y), float(r.x + r.w - 1), float(r.y + r.h - 1));
}

BRect SdlDisplay::UsableFrame()
{
	SDL_Rect r{0, 0, 1024, 768};
	calls.Call([&]() {
		if (SDL_GetDisplayUsableBounds(0, &r) != 0)
			SDL_GetDisplayBounds(0, &r);
	});
	return BRect(float(r.x), float(r.y), float(r.x + r.w - 1), float(r.y + r.h - 1));
}

bool SdlDisplay::FrontHostFrame(BRect* frame)
{
	bool found = false;
	calls.Call([&]() {
		std::lock_guard<std::mutex> guard(lock);
		std::vector<int32> order = activation;
		if (activeHost != 0)
			order.push_back(activeHost);
		for (auto it = order.rbegin(); it != order.rend() && !found; ++it) {
			auto h = hosts.find(*it);
			if (h == hosts.end() || !h->second.shown || h->second.popup || h->second.dead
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

void SdlDisplay::Sync()
{
	std::promise<void> done;
	auto future = done.get_future();
	SDL_Event e;
	std::memset(&e, 0, sizeof(e));
	e.type = syncEvent;
	e.user.data1 = &done;
	if (!Push(&e))
		return;
	future.wait();
}

uint32 SdlDisplay::SdlIdOf(int32 id)
{
	std::lock_guard<std::mutex> guard(lock);
	auto it = hosts.find(id);
	return it == hosts.end() ? 0 : it->second.sdlId;
}

}  // namespace bekit
