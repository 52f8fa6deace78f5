// The desktop backend: SDL's X11 or Wayland video driver. One SDL window per host; SDL's
// events become the kit's input messages on the display thread (SdlEvents.cpp), and each
// host's last presented frame is copied to its window surface there.
//
// On X11 it also works around what SDL does not do for a kit window: static gravity and
// moves of the X window itself (X11Window.h), hosts destroyed from outside
// (X11DeadWindows.h), startup notification (StartupId.h) and the bell (X11Bell.h).
//
// Threads: constructed and Run() on the display thread; every DisplayBackend call may come
// from any thread and is handed to the display thread (CallQueue.h) except Present(),
// Snapshot(), Inject(), Bell() and StartupId(), which do not wait for it. The hosts and the
// input state below are the display thread's; the hosts table is also under `lock`.
#pragma once

#include "backends/ClickCounter.h"
#include "CallQueue.h"
#include "DisplayBackend.h"
#include "SdlHost.h"
#include "X11Bell.h"

#include <SDL.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace bekit {

class SdlDisplay : public DisplayBackend {
public:
	// Sets SDL's hints and starts its video on the calling thread, which becomes the display
	// thread, and the backend on it. nullptr when there is no desktop to start (`why` left
	// empty: neither SDL_VIDEODRIVER nor DISPLAY nor WAYLAND_DISPLAY is set) or SDL cannot
	// start its video (`why` says what SDL said).
	static DisplayBackend* Open(std::string* why);

	void Run() override;
	int32 CreateHost(const HostOptions& options, const BMessenger& target) override;
	void DestroyHost(int32 host) override;
	void ShowHost(int32 host, bool show) override;
	void SetTitle(int32 host, const std::string& title) override;
	void MoveHost(int32 host, int32 x, int32 y) override;
	void ResizeHost(int32 host, int32 width, int32 height) override;
	void SetSizeLimits(int32 host, int32 minWidth, int32 maxWidth, int32 minHeight,
		int32 maxHeight) override;
	void Activate(int32 host) override;
	void Present(int32 host, const Canvas& canvas, const PixelRect& damage) override;
	BRect ScreenFrame() override;
	BRect UsableFrame() override;
	bool FrontHostFrame(BRect* frame) override;
	void Sync() override;
	void SetClipboardText(const std::string& text, bool primary) override;
	std::string ClipboardText(bool primary) override;
	void Bell() override;
	std::string StartupId() override;
#ifdef BEKIT_TEST_HOOKS
	bool Snapshot(int32 host, testhook::Frame* frame) override;
	// Pushes the SDL events the desktop would send (SdlTestInput.cpp).
	void Inject(int32 host, const testhook::Input& input) override;
#endif

private:
	using Host = SdlHost;

	// On the display thread, once SDL's video `driver` has started.
	explicit SdlDisplay(const std::string& driver);
	// Picks X11 over native Wayland where both are there (see Open).
	static void PreferX11(const char* requested);

	// Waits a while for events and handles those that came.
	void PumpEvents();
	void Handle(const SDL_Event& e);
	// Puts an event into SDL's queue, to be handled on the display thread like any the
	// desktop sends; false when SDL's queue refused it.
	bool Push(SDL_Event* event);
	// The SDL window id of a host, 0 when the host is gone (SDL numbers its windows from 1).
	uint32 SdlIdOf(int32 host);

	void Wake();
	// Only under `lock`.
	Host* FindBySdl(uint32 sdlId);
	int32 IdBySdl(uint32 sdlId);
	void Send(const Host& host, BMessage& message);
	bool ModalBlocks(int32 id);
	// The shown modal host (an alert), 0 when there is none; only under `lock`.
	int32 ModalHost();
	// Brings it to the front with the focus.
	void FocusModal();
	void SetActive(int32 id, bool raise = true);
	void Forget(int32 id);
	void PresentDirty();

	// The display thread's handling of SDL's events (SdlEvents.cpp).
	void CheckDeadWindows();
	void HandleMouseButton(const SDL_Event& e, bool down);
	void HandleMotion(const SDL_Event& e);
	void HandleWheel(const SDL_Event& e);
	void HandleKey(const SDL_Event& e, bool down);
	void HandleWindowEvent(const SDL_Event& e);

	const bool x11;
	// The bell's own X connection: it may ring from any thread.
	X11Bell bell;
	CallQueue calls;
	std::mutex lock;
	std::map<int32, Host> hosts;
	int32 nextHost = 1;
	uint32 wakeEvent = 0;
	uint32 syncEvent = 0;

	// Input state of our own: pushed events bypass SDL's.
	uint32 buttons = 0;
	int32 activeHost = 0;
	std::vector<int32> activation;
	ClickCounter clicks;
	int32 captureHost = 0;
};

}  // namespace bekit
