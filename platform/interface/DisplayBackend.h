// What the display server needs of a windowing system: the contract every backend fulfils.
// The window side never sees a backend; it calls DisplayServer, which picks one backend at
// start-up from its table and hands every call through. A backend sees nothing of the other
// kits' insides: what they need of the desktop (the bell, a startup id for a program started
// now) it answers here, and the DisplayServer passes it on.
//
// Threads: a backend owns one thread of its own, the display thread, which runs Run() for the
// rest of the process. Every other member may be called from any thread; a backend that
// needs its own thread for a call (SDL does for all window calls) hands the call over and
// waits for it. Input goes back to the windows as BMessages posted to their loopers from the
// display thread, never while a caller waits on it.
//
// Lifetime: created on the display thread by DisplayServer and never destroyed: the thread
// keeps running while exit() runs static destructors.
//
// Hosts are a backend's windows, numbered from 1; 0 answers "no host" and every member
// taking a host ignores one that is gone.
#pragma once

#include <SupportDefs.h>

#include <Messenger.h>
#include <Rect.h>

#include <string>
#include <vector>

namespace bekit {

class Canvas;
struct PixelRect;

#ifdef BEKIT_TEST_HOOKS
// The contract's test side, only in builds with test hooks: test support reads frames and
// puts input in through it, the same way on every backend.
namespace testhook {

struct Frame {
	std::vector<uint32> pixels;  // 0xAARRGGBB, row by row
	int32 width = 0;
	int32 height = 0;
};

struct Input {
	enum Kind { kMouseDown, kMouseUp, kMouseMove, kWheel, kKey, kResize };
	Kind kind = kMouseMove;
	// Host pixels for the mouse; the new size for kResize; for kWheel, `y` is the notches
	// turned towards the user (negative: away).
	int32 x = 0;
	int32 y = 0;
	// kKey: a press and release of the kit key byte `key` (B_ENTER, 'a', B_UP_ARROW...), or
	// of a function key when `key` is B_FUNCTION_KEY and `rawKey` its raw code (B_F1_KEY...).
	int32 key = 0;
	int32 rawKey = 0;
	uint32 modifiers = 0;
};

}  // namespace testhook
#endif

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
	// It is a dialog of `owner` (a host id), or of the process's frontmost window when 0.
	bool modal = false;
	int32 owner = 0;
	// Writes the window's "drawn" line to the platform trace once its first whole frame is
	// on the screen.
	bool traced = false;
};

class DisplayBackend {
public:
	// The display thread's loop: input, handed-over calls, presenting. Never returns.
	virtual void Run() = 0;

	// Creates a hidden host; answers its id (> 0) or 0 on failure.
	virtual int32 CreateHost(const HostOptions& options, const BMessenger& target) = 0;
	// After it returns no further message is sent for that host.
	virtual void DestroyHost(int32 host) = 0;
	virtual void ShowHost(int32 host, bool show) = 0;
	virtual void SetTitle(int32 host, const std::string& title) = 0;
	// The content area's top left corner, in screen pixels.
	virtual void MoveHost(int32 host, int32 x, int32 y) = 0;
	// Pixel sizes; the window has already clamped them to its limits. Once the host has the
	// size, the window is sent a B_WINDOW_RESIZED of it marked "be:asked": every size report
	// sent before that one is older than the request.
	virtual void ResizeHost(int32 host, int32 width, int32 height) = 0;
	virtual void SetSizeLimits(int32 host, int32 minWidth, int32 maxWidth, int32 minHeight,
		int32 maxHeight) = 0;
	virtual void Activate(int32 host) = 0;
	// Copies the damaged part of `canvas` into the host's frame and has it shown. Does not
	// wait for the display thread.
	virtual void Present(int32 host, const Canvas& canvas, const PixelRect& damage) = 0;

	// The screen and its part not taken by panels, in screen coordinates (BRect convention).
	virtual BRect ScreenFrame() = 0;
	virtual BRect UsableFrame() = 0;
	// The content area of the process's frontmost shown window (the active one, else the one
	// active last), in screen coordinates; false when no window is shown.
	virtual bool FrontHostFrame(BRect* frame) = 0;
	// Returns once the display thread has handled every input event queued before the call
	// and presented what was drawn.
	virtual void Sync() = 0;

	// The desktop's clipboard as text; `primary`: the selection a middle click pastes. The
	// process answers for it (until another program takes it) from the display thread.
	virtual void SetClipboardText(const std::string& text, bool primary) = 0;
	virtual std::string ClipboardText(bool primary) = 0;

	// Sounds the desktop's bell, where there is one; any thread, never blocks for long.
	virtual void Bell() = 0;
	// The DESKTOP_STARTUP_ID for a program this process starts now, so that its window counts
	// as the answer to the user's last input; "" when the desktop has no such notion or the
	// user has not given any input yet. Any thread.
	virtual std::string StartupId() = 0;

#ifdef BEKIT_TEST_HOOKS
	// The last presented frame of a host.
	virtual bool Snapshot(int32 host, testhook::Frame* frame) = 0;
	// Input as the desktop would deliver it, handled on the display thread like any real
	// input, after everything already queued; nothing when the host is gone.
	virtual void Inject(int32 host, const testhook::Input& input) = 0;
#endif

	virtual ~DisplayBackend() = default;
};

}  // namespace bekit
