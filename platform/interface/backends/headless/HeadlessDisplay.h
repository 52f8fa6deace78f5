// The headless backend: hosts are frames in memory, for tests and machines with no desktop.
// A window behaves as on a desktop without a window manager: it is activated when shown and
// when clicked, a modal host holds every other back, sizes it asks for are what it gets
// (within its limits), and its "drawn" line is written when its first whole frame is
// presented. Nothing reaches a screen, no input comes but what test support puts in, and
// the clipboard is the process's own.
//
// Threads: constructed and Run() on the display thread. Every DisplayBackend call may come
// from any thread; those that touch the hosts or send input run as tasks on the display
// thread, in the order they came, and the caller waits for its own. Present(), Snapshot()
// and the clipboard only take `fLock`; Inject() queues its input and returns. The hosts are
// the display thread's, and under `fLock` whenever a task or those calls touch them.
#pragma once

#include "DisplayBackend.h"
#include "backends/ClickCounter.h"
#include "backends/HostFrame.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bekit {

class HeadlessDisplay : public DisplayBackend {
public:
	// Whether SDL_VIDEODRIVER's `driver` asks for this backend ("dummy", "offscreen": the
	// names SDL gives its own headless drivers).
	static bool Runs(const std::string& driver);
	// On the display thread; never fails.
	static DisplayBackend* Open();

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
	void Bell() override {}
	std::string StartupId() override { return ""; }
#ifdef BEKIT_TEST_HOOKS
	bool Snapshot(int32 host, testhook::Frame* frame) override;
	void Inject(int32 host, const testhook::Input& input) override;
#endif

private:
	struct Host {
		BMessenger target;
		std::string title;
		bool popup = false;
		bool modal = false;
		bool shown = false;
		bool traced = false;
		bool drawn = false;
		int32 x = 0;
		int32 y = 0;
		// The host's own size, within its limits (0: none), and the size the window was
		// last told of or asked for.
		int32 width = 1;
		int32 height = 1;
		int32 minWidth = 0;
		int32 minHeight = 0;
		int32 maxWidth = 0;
		int32 maxHeight = 0;
		int32 knownWidth = 0;
		int32 knownHeight = 0;
		HostFrame frame;
	};

	HeadlessDisplay();

	// Runs `task` on the display thread and waits for it (at once on that thread).
	void Call(const std::function<void()>& task);
	// Queues `task` for the display thread without waiting.
	void Post(std::function<void()> task);

	// Display thread only, under fLock.
	void Send(const Host& host, BMessage& message);
	bool ModalBlocks(int32 id);
	int32 ModalHost();
	void SetActive(int32 id);
	void Forget(int32 id);
	// Sets the host's own size within its limits; answers whether it changed.
	bool Fit(Host& host, int32 width, int32 height);
	// Shows `area` of the frame; the first whole frame on a shown host is its "drawn" line.
	void Show(Host& host, const PixelRect& area);
	void PresentDirty();
#ifdef BEKIT_TEST_HOOKS
	void HandleMouseButton(int32 id, int32 x, int32 y, bool down);
	void HandleMotion(int32 id, int32 x, int32 y);
	void HandleWheel(int32 id, int32 notchesDown);
	void HandleKey(int32 id, int32 byte, int32 rawKey, uint32 modifiers);
	void HandleResize(int32 id, int32 width, int32 height);
#endif

	const std::thread::id fThread;
	std::mutex fTaskLock;
	std::condition_variable fTaskCondition;
	std::deque<std::function<void()>> fTasks;
	bool fFramesDirty = false;

	std::mutex fLock;
	std::map<int32, Host> fHosts;
	int32 fNextHost = 1;
	std::string fClipboard;
	std::string fSelection;

	// Input state, display thread only.
	uint32 fButtons = 0;
	int32 fActiveHost = 0;
	std::vector<int32> fActivation;
	ClickCounter fClicks;
	int32 fCaptureHost = 0;
};

}  // namespace bekit
