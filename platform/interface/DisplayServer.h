// The display server: one thread owns SDL2. It creates the host windows, pumps input and
// presents what each window has drawn. Windows talk to it through this class from their own
// threads; input goes back to them as BMessages posted to their loopers.
//
// Backends: SDL's X11 or Wayland drivers on a desktop; its dummy driver when
// SDL_VIDEODRIVER asks for it or when there is neither DISPLAY nor WAYLAND_DISPLAY.
#pragma once

#include <SupportDefs.h>

#include <Messenger.h>
#include <Rect.h>

#include <string>
#include <vector>

namespace bekit {

class Canvas;
struct PixelRect;

struct HostOptions {
	std::string title;
	int32 x = 0;
	int32 y = 0;
	int32 width = 1;
	int32 height = 1;
	bool resizable = true;
	// A pop-up menu: no border, no focus of its own; its input goes to `target` marked
	// with the bool field "be:popup".
	bool popup = false;
	// While a modal host is shown, input to every other host of the process is dropped.
	bool modal = false;
	// Writes the window's "drawn" line to the platform trace once its first whole frame is
	// on the screen.
	bool traced = false;
};

class DisplayServer {
public:
	// Starts the display thread on first use.
	static DisplayServer& Get();

	bool Headless() const { return fHeadless; }
	const char* DriverName() const { return fDriver.c_str(); }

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
	// The last presented frame of a host.
	bool Snapshot(int32 host, std::vector<uint32>* pixels, int32* width, int32* height);

	// The screen and its part not taken by panels, in screen coordinates (BRect convention).
	BRect ScreenFrame();
	BRect UsableFrame();

	// Input as the desktop would deliver it: pushed into SDL's queue, translated on the
	// display thread like any real event. Coordinates are the host's pixels.
	void InjectMouseButton(int32 host, int32 x, int32 y, bool down);
	void InjectMouseMove(int32 host, int32 x, int32 y);
	// `key` is a kit key byte (B_ENTER, 'a', B_UP_ARROW...), `modifiers` kit modifier bits.
	void InjectKey(int32 host, int32 key, uint32 modifiers);
	// A function key by its raw code (B_F1_KEY ... B_F12_KEY).
	void InjectFunctionKey(int32 host, int32 rawKey, uint32 modifiers);
	// A size change of the host as the desktop reports it (pixels).
	void InjectResize(int32 host, int32 width, int32 height);
	// Returns once the display thread has handled everything pushed before the call.
	void Sync();

	// Hosts that are shown, in creation order (for tests looking for a window).
	int32 ActiveHost();
	// The content area of the process's frontmost shown window (the active one, else the one
	// active last), in screen coordinates; false when no window is shown.
	bool FrontHostFrame(BRect* frame);

	DisplayServer(const DisplayServer&) = delete;
	DisplayServer& operator=(const DisplayServer&) = delete;

private:
	// The SDL window id of a host, 0 when the host is gone.
	uint32 SdlIdOf(int32 host);
	DisplayServer();
	struct Impl;
	Impl* fImpl;
	bool fHeadless;
	std::string fDriver;
};

}  // namespace bekit
