// The display server: what the window side (BWindow, BAlert, pop-up menus) calls to get host
// windows on the screen and input back from them. It is a thin front over one backend
// (DisplayBackend.h), chosen once from its table when the display starts: SDL's desktop
// drivers (backends/sdl/) or, with no desktop or when SDL_VIDEODRIVER names one of SDL's
// headless drivers, the headless backend (backends/headless/). It also hands the other
// kits what they need of the desktop (beep()'s bell, the launcher's startup id), answered
// by the backend, so that no backend reaches into them.
//
// Any thread may call it; the backend's contract says which calls wait for the display
// thread. Input goes back to the windows as BMessages posted to their loopers.
#pragma once

#include <SupportDefs.h>

#include "DisplayBackend.h"

#include <Messenger.h>
#include <Rect.h>

#include <string>
#include <vector>

namespace bekit {

class DisplayServer {
public:
	// Starts the display thread on first use.
	static DisplayServer& Get();

	// Creates a hidden host window; answers its id (> 0) or 0 on failure.
	int32 CreateHost(const HostOptions& options, const BMessenger& target);
	// After it returns no further message is sent for that host.
	void DestroyHost(int32 host);
	void ShowHost(int32 host, bool show);
	void SetTitle(int32 host, const char* title);
	void MoveHost(int32 host, int32 x, int32 y);
	// Pixel sizes; the window has already clamped them to its limits.
	void ResizeHost(int32 host, int32 width, int32 height);
	void SetSizeLimits(int32 host, int32 minWidth, int32 maxWidth, int32 minHeight,
		int32 maxHeight);
	void Activate(int32 host);
	// Copies the damaged part of `canvas` into the host's frame and has it shown.
	void Present(int32 host, const Canvas& canvas, const PixelRect& damage);

	// The screen and its part not taken by panels, in screen coordinates (BRect convention).
	BRect ScreenFrame();
	BRect UsableFrame();
	// The content area of the process's frontmost shown window (the active one, else the one
	// active last), in screen coordinates; false when no window is shown.
	bool FrontHostFrame(BRect* frame);
	// Returns once the display thread has handled everything queued before the call.
	void Sync();
	// The desktop's clipboard (`primary`: the selection); nothing without a display.
	void SetClipboardText(const std::string& text, bool primary);
	std::string ClipboardText(bool primary);

#ifdef BEKIT_TEST_HOOKS
	// The contract's test side (DisplayBackend.h): false / nothing without a display.
	bool Snapshot(int32 host, testhook::Frame* frame);
	void Inject(int32 host, const testhook::Input& input);
#endif

	DisplayServer(const DisplayServer&) = delete;
	DisplayServer& operator=(const DisplayServer&) = delete;

private:
	DisplayServer();
	// A launch handed over by a second start brings the application's first window forward.
	static void ActivateFirstWindow();

	// nullptr when no display could be started at all.
	DisplayBackend* fBackend;
};

}  // namespace bekit
