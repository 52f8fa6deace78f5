// The SDL backend's input side: SDL's events, on the display thread, as the kit's messages
// to the host windows' targets.
#include "SdlDisplay.h"

#include <AppDefs.h>
#include <Beep.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>

#include "KeyTable.h"
#include "ModifierState.h"
#include "backends/PointerMessage.h"
#include "X11DeadWindows.h"
#include "X11Window.h"

#include <cstdlib>
#include <future>

namespace bekit {

void SdlDisplay::Handle(const SDL_Event& e)
{
	if (e.type == syncEvent) {
		calls.RunQueued();
		PresentDirty();
		static_cast<std::promise<void>*>(e.user.data1)->set_value();
		return;
	}
	switch (e.type) {
		case SDL_MOUSEBUTTONDOWN: HandleMouseButton(e, true); break;
		case SDL_MOUSEBUTTONUP: HandleMouseButton(e, false); break;
		case SDL_MOUSEMOTION: HandleMotion(e); break;
		case SDL_MOUSEWHEEL: HandleWheel(e); break;
		case SDL_KEYDOWN: HandleKey(e, true); break;
		case SDL_KEYUP: HandleKey(e, false); break;
		case SDL_WINDOWEVENT: HandleWindowEvent(e); break;

		default: break;
	}
}

void SdlDisplay::CheckDeadWindows()
{
	std::set<unsigned long> dead = TakeDeadXWindows();
	if (dead.empty())
		return;
	std::lock_guard<std::mutex> guard(lock);
	for (auto& [id, host] : hosts) {
		// SDL may replace a host's X window as it sets it up: ask for the one it has now.
		if (host.window != nullptr && !host.dead) {
			unsigned long xid = XWindowIdOf(host.window);
			if (xid != 0)
				host.xid = xid;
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

int32 SdlDisplay::ModalHost()
{
	for (auto& [id, host] : hosts) {
		if (host.modal && host.shown && !host.dead && host.window != nullptr)
			return id;
	}
	return 0;
}

void SdlDisplay::FocusModal()
{
	auto it = hosts.find(ModalHost());
	if (it == hosts.end())
		return;
	SetActive(it->first, false);
	if (x11) {
		SDL_RaiseWindow(it->second.window);
		SDL_SetWindowInputFocus(it->second.window);
	}
}

void SdlDisplay::HandleMouseButton(const SDL_Event& e, bool down)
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
		: e.button.button == SDL_BUTTON_RIGHT       ? B_SECONDARY_MOUSE_BUTTON
													: B_TERTIARY_MOUSE_BUTTON;
	if (down) {
		if (ModalBlocks(id)) {
			beep();
			FocusModal();
			return;
		}
		buttons |= bit;
		captureHost = id;
		clicks.Press(id, x, y, system_time());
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
	BMessage m = PointerMessage(down ? B_MOUSE_DOWN : B_MOUSE_UP, x, y, buttons);
	if (down)
		m.AddInt32("clicks", clicks.Count());
	Send(host, m);
}

void SdlDisplay::HandleMotion(const SDL_Event& e)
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
	BMessage m = PointerMessage(B_MOUSE_MOVED, x, y, buttons);
	Send(it->second, m);
}

void SdlDisplay::HandleWheel(const SDL_Event& e)
{
	std::lock_guard<std::mutex> guard(lock);
	Host* host = FindBySdl(e.wheel.windowID);
	if (host != nullptr && !host->dead) {
		BMessage m(B_MOUSE_WHEEL_CHANGED);
		m.AddFloat("be:wheel_delta_x", float(e.wheel.x));
		m.AddFloat("be:wheel_delta_y", float(-e.wheel.y));
		Send(*host, m);
	}
}

void SdlDisplay::HandleKey(const SDL_Event& e, bool down)
{
	uint16 mod = e.key.keysym.mod;
	uint32 kitMods = KitModifiers(mod);
	// Our own modifier state follows the modifier keys themselves.
	SDL_Keycode sym = e.key.keysym.sym;
	uint32 bit = ModifierKeyBit(sym);
	if (bit != 0) {
		ModifierState::Set(bit, down);
		return;
	}
	std::lock_guard<std::mutex> guard(lock);
	int32 id = IdBySdl(e.key.windowID);
	if (id == 0)
		id = activeHost;
	auto it = hosts.find(id);
	if (it == hosts.end() || it->second.dead)
		return;
	// Keys typed while the desktop still gives the focus to a window an alert holds back are
	// the alert's.
	if (ModalBlocks(id)) {
		id = ModalHost();
		it = hosts.find(id);
		if (it == hosts.end() || it->second.dead)
			return;
	}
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

void SdlDisplay::HandleWindowEvent(const SDL_Event& e)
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
			// The window manager's maximize is the window's zoom button: the maximize is
			// undone at once, which gives the frame from before it back (its corner and
			// size come as a move and a size change like any other), and the window's zoom
			// hook then sizes it from there. The restore is asked for before the hook runs,
			// so the window manager carries the two out in that order; the hook's size is
			// asked of the host even when the maximize's own size report has already given
			// the window that size.
			if (host.window != nullptr)
				SDL_RestoreWindow(host.window);
			BMessage m(B_ZOOM);
			m.AddBool("be:restored", true);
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
			} else if (ModalBlocks(id)) {
				// A window manager that focuses the window an alert holds back (i3 on a
				// click) sends the focus on to the alert, its dialog.
				FocusModal();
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
		case SDL_WINDOWEVENT_EXPOSED: host.BlitAll(); break;
		default: break;
	}
}

}  // namespace bekit
