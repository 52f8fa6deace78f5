/*
 * Plays a desktop in memory: hosts have places, sizes, activation and modality, and their windows
 * get messages, but nothing reaches a screen. Apart from frames, hosts change on the display
 * thread, which Call reaches by queueing a task for Run and waiting. Present copies a frame on the
 * calling thread and wakes Run. fLock guards the hosts and fTaskLock the queue; where both are
 * held, fLock is taken first. Injected input is queued too, and its handlers pick the host that
 * gets it.
 */
#include "HeadlessDisplay.h"

#include <AppDefs.h>
#include <Beep.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>

#include "ModifierState.h"
#include "backends/PointerMessage.h"
#include "PlatformTrace.h"

#include <algorithm>
#include <future>

namespace bekit {

namespace {

// The screen of the smallest desktop a window is laid out for, all of it usable.
const BRect kScreen(0, 0, 1023, 767);

}  // namespace

bool HeadlessDisplay::Runs(const std::string& driver)
{
	return driver == "dummy" || driver == "offscreen";
}

DisplayBackend* HeadlessDisplay::Open()
{
	return new HeadlessDisplay();
}

// The constructing thread becomes the display thread and has to be the one that calls Run, since
// Call tells by this id whether to run a task in place.
HeadlessDisplay::HeadlessDisplay() : fThread(std::this_thread::get_id())
{}

void HeadlessDisplay::Run()
{
	for (;;) {
		std::deque<std::function<void()>> tasks;
		{
			std::unique_lock<std::mutex> guard(fTaskLock);
			fTaskCondition.wait(guard, [this] { return !fTasks.empty() || fFramesDirty; });
			// Taking the whole queue lets tasks run without fTaskLock, so they may Post more for
			// the next round. The flag is cleared before presenting, so a frame arriving meanwhile
			// causes another round.
			tasks.swap(fTasks);
			fFramesDirty = false;
		}
		for (auto& task : tasks)
			task();
		PresentDirty();
	}
}

// Returns only after the task has run, so callers can capture their locals by reference. The
// caller must not hold fLock: the tasks passed here take it, and it is not recursive.
void HeadlessDisplay::Call(const std::function<void()>& task)
{
	// Queueing from the display thread would leave it waiting for itself, so the task runs at
	// once, ahead of those queued.
	if (std::this_thread::get_id() == fThread) {
		task();
		return;
	}
	std::promise<void> done;
	auto future = done.get_future();
	Post([&]() {
		task();
		done.set_value();
	});
	future.wait();
}

void HeadlessDisplay::Post(std::function<void()> task)
{
	std::lock_guard<std::mutex> guard(fTaskLock);
	fTasks.push_back(std::move(task));
	fTaskCondition.notify_one();
}

void HeadlessDisplay::Send(const Host& host, BMessage& message)
{
	if (host.popup)
		message.AddBool("be:popup", true);
	host.target.SendMessage(&message);
}

bool HeadlessDisplay::ModalBlocks(int32 id)
{
	bool anyModal = false;
	for (auto& [hid, host] : fHosts) {
		// From its creation on, before its first frame is up: Go blocks at once.
		if (host.modal)
			anyModal = true;
	}
	if (!anyModal)
		return false;
	auto it = fHosts.find(id);
	return it == fHosts.end() || !it->second.modal;
}

// Unlike ModalBlocks, this wants the host shown. Until then input is blocked while the answer here
// is 0: a press only beeps and a key goes nowhere.
int32 HeadlessDisplay::ModalHost()
{
	for (auto& [id, host] : fHosts) {
		if (host.modal && host.shown)
			return id;
	}
	return 0;
}

// Call with fLock held. The old host hears of its loss before the new one of its gain. fActivation
// lists a host once, latest last: activating 3 in 3, 5, 7 gives 5, 7, 3.
void HeadlessDisplay::SetActive(int32 id)
{
	if (id == fActiveHost)
		return;
	auto old = fHosts.find(fActiveHost);
	if (old != fHosts.end()) {
		BMessage m(B_WINDOW_ACTIVATED);
		m.AddInt64("when", system_time());
		m.AddBool("active", false);
		old->second.target.SendMessage(&m);
	}
	fActiveHost = id;
	fActivation.erase(std::remove(fActivation.begin(), fActivation.end(), id), fActivation.end());
	auto now = fHosts.find(id);
	if (now != fHosts.end()) {
		fActivation.push_back(id);
		BMessage m(B_WINDOW_ACTIVATED);
		m.AddInt64("when", system_time());
		m.AddBool("active", true);
		now->second.target.SendMessage(&m);
	}
}

// Call with fLock held. If the active host goes, the latest one activated before it that is still
// shown takes over, popups aside; with none left, fActiveHost stays 0.
void HeadlessDisplay::Forget(int32 id)
{
	fActivation.erase(std::remove(fActivation.begin(), fActivation.end(), id), fActivation.end());
	if (fActiveHost == id) {
		fActiveHost = 0;
		for (auto it = fActivation.rbegin(); it != fActivation.rend(); ++it) {
			auto h = fHosts.find(*it);
			if (h != fHosts.end() && h->second.shown && !h->second.popup) {
				SetActive(*it);
				// SetActive changes fActivation and so invalidates the iterator; the loop has to
				// end here.
				break;
			}
		}
	}
	if (fCaptureHost == id)
		fCaptureHost = 0;
}

// A limit of 0 is not set. The maximum is applied last, so it would win over a larger minimum.
// Answers whether the stored size changed, not whether the request was cut.
bool HeadlessDisplay::Fit(Host& host, int32 width, int32 height)
{
	if (host.minWidth != 0 && width < host.minWidth)
		width = host.minWidth;
	if (host.maxWidth != 0 && width > host.maxWidth)
		width = host.maxWidth;
	if (host.minHeight != 0 && height < host.minHeight)
		height = host.minHeight;
	if (host.maxHeight != 0 && height > host.maxHeight)
		height = host.maxHeight;
	if (width == host.width && height == host.height)
		return false;
	host.width = width;
	host.height = height;
	return true;
}

// A shown host counts as drawn, and is traced, once its whole frame has been presented. A frame
// larger than its host does not count: at 300 wide in a host of 200, r ends at 199 but `whole` at
// 299.
void HeadlessDisplay::Show(Host& host, const PixelRect& area)
{
	if (host.frame.Empty())
		return;
	PixelRect r = area.Intersect(PixelRect{0, 0, std::min(host.frame.width, host.width) - 1,
		std::min(host.frame.height, host.height) - 1});
	if (r.IsEmpty())
		return;
	PixelRect whole = host.frame.Whole();
	if (!host.drawn && host.shown && r.left == 0 && r.top == 0 && r.right == whole.right
		&& r.bottom == whole.bottom) {
		host.drawn = true;
		if (host.traced && TraceEnabled())
			TraceEvent("{\"event\":\"window\",\"title\":" + JsonString(host.title)
				+ ",\"state\":\"drawn\"}");
	}
}

void HeadlessDisplay::PresentDirty()
{
	std::lock_guard<std::mutex> guard(fLock);
	for (auto& [id, host] : fHosts) {
		if (!host.frame.dirty.IsEmpty() && host.shown) {
			Show(host, host.frame.dirty);
			host.frame.dirty = PixelRect();
		}
	}
}

int32 HeadlessDisplay::CreateHost(const HostOptions& options, const BMessenger& target)
{
	int32 result = 0;
	Call([&]() {
		Host host;
		host.target = target;
		host.title = options.title;
		host.popup = options.popup;
		host.modal = options.modal;
		host.traced = options.traced;
		host.x = options.x;
		host.y = options.y;
		host.width = std::max<int32>(1, options.width);
		host.height = std::max<int32>(1, options.height);
		host.knownWidth = options.width;
		host.knownHeight = options.height;
		std::lock_guard<std::mutex> guard(fLock);
		result = fNextHost++;
		fHosts[result] = std::move(host);
	});
	return result;
}

void HeadlessDisplay::DestroyHost(int32 id)
{
	Call([&]() {
		std::lock_guard<std::mutex> guard(fLock);
		if (fHosts.erase(id) != 0)
			Forget(id);
	});
}

void HeadlessDisplay::ShowHost(int32 id, bool show)
{
	Call([&]() {
		std::lock_guard<std::mutex> guard(fLock);
		auto it = fHosts.find(id);
		if (it == fHosts.end() || it->second.shown == show)
			return;
		Host& host = it->second;
		host.shown = show;
		if (show) {
			Show(host, host.frame.Whole());
			if (!host.popup)
				SetActive(id);
		} else {
			Forget(id);
		}
	});
}

void HeadlessDisplay::SetTitle(int32 id, const std::string& title)
{
	Call([&]() {
		std::lock_guard<std::mutex> guard(fLock);
		auto it = fHosts.find(id);
		if (it != fHosts.end())
			it->second.title = title;
	});
}

void HeadlessDisplay::MoveHost(int32 id, int32 x, int32 y)
{
	Call([&]() {
		std::lock_guard<std::mutex> guard(fLock);
		auto it = fHosts.find(id);
		if (it != fHosts.end()) {
			it->second.x = x;
			it->second.y = y;
		}
	});
}

void HeadlessDisplay::ResizeHost(int32 id, int32 width, int32 height)
{
	Call([&]() {
		std::lock_guard<std::mutex> guard(fLock);
		auto it = fHosts.find(id);
		if (it == fHosts.end())
			return;
		Host& host = it->second;
		host.knownWidth = width;
		host.knownHeight = height;
		bool changed = Fit(host, std::max<int32>(1, width), std::max<int32>(1, height));
		if (host.popup)
			return;
		// Sizes in messages are one less than the pixel count, as a BRect includes both edges.
		// From 200 wide with a maximum of 300, asking for 500 sends 499 here and 299 below, and
		// the known width ends at 300.
		BMessage asked(B_WINDOW_RESIZED);
		asked.AddInt64("when", system_time());
		asked.AddFloat("width", float(width - 1));
		asked.AddFloat("height", float(height - 1));
		asked.AddBool("be:asked", true);
		host.target.SendMessage(&asked);
		// Limits the window does not know of held the host back: it is told what it got.
		if (changed && (host.width != width || host.height != height)) {
			host.knownWidth = host.width;
			host.knownHeight = host.height;
			BMessage m(B_WINDOW_RESIZED);
			m.AddInt64("when", system_time());
			m.AddFloat("width", float(host.width - 1));
			m.AddFloat("height", float(host.height - 1));
			host.target.SendMessage(&m);
		}
	});
}

void HeadlessDisplay::SetSizeLimits(int32 id, int32 minWidth, int32 maxWidth, int32 minHeight,
	int32 maxHeight)
{
	Call([&]() {
		std::lock_guard<std::mutex> guard(fLock);
		auto it = fHosts.find(id);
		if (it == fHosts.end())
			return;
		Host& host = it->second;
		// As a desktop does: a minimum above the maximum in force, or a maximum below the
		// minimum in force, is refused; the host is fitted to what holds, silently (the
		// window clamps by its own rule anyway).
		int32 minW = std::max<int32>(1, minWidth), minH = std::max<int32>(1, minHeight);
		// Width and height are taken or refused together. With 100 to 200 in force, a call for 300
		// to 400 has its minimum refused but its maximum taken, leaving 100 to 400.
		if (!((host.maxWidth != 0 && minW > host.maxWidth)
				|| (host.maxHeight != 0 && minH > host.maxHeight))) {
			host.minWidth = minW;
			host.minHeight = minH;
		}
		int32 maxW = std::max(minW, maxWidth), maxH = std::max(minH, maxHeight);
		if (maxW >= host.minWidth && maxH >= host.minHeight) {
			host.maxWidth = maxW;
			host.maxHeight = maxH;
		}
		if (Fit(host, host.width, host.height)) {
			host.knownWidth = host.width;
			host.knownHeight = host.height;
		}
	});
}

void HeadlessDisplay::Activate(int32 id)
{
	Call([&]() {
		std::lock_guard<std::mutex> guard(fLock);
		auto it = fHosts.find(id);
		if (it != fHosts.end() && it->second.shown && !it->second.popup)
			SetActive(id);
	});
}

// Runs on the calling thread, so a window does not wait for the display thread. Frames that arrive
// before Run gets to them merge into one dirty area.
void HeadlessDisplay::Present(int32 id, const Canvas& canvas, const PixelRect& damage)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fHosts.find(id);
	if (it == fHosts.end() || !it->second.frame.Take(canvas, damage))
		return;
	std::lock_guard<std::mutex> tasks(fTaskLock);
	fFramesDirty = true;
	fTaskCondition.notify_one();
}

BRect HeadlessDisplay::ScreenFrame()
{
	return kScreen;
}

BRect HeadlessDisplay::UsableFrame()
{
	return kScreen;
}

bool HeadlessDisplay::FrontHostFrame(BRect* frame)
{
	bool found = false;
	Call([&]() {
		std::lock_guard<std::mutex> guard(fLock);
		// The active host is put last and the search runs backwards, so it is tried first, then
		// those active before it. With no match `frame` is left untouched.
		std::vector<int32> order = fActivation;
		if (fActiveHost != 0)
			order.push_back(fActiveHost);
		for (auto it = order.rbegin(); it != order.rend() && !found; ++it) {
			auto h = fHosts.find(*it);
			if (h == fHosts.end() || !h->second.shown || h->second.popup)
				continue;
			const Host& host = h->second;
			*frame = BRect(float(host.x), float(host.y), float(host.x + host.knownWidth - 1),
				float(host.y + host.knownHeight - 1));
			found = true;
		}
	});
	return found;
}

// Called from another thread, this also waits for tasks posted earlier, as the queue keeps its
// order; on the display thread it only presents.
void HeadlessDisplay::Sync()
{
	Call([this]() { PresentDirty(); });
}

void HeadlessDisplay::SetClipboardText(const std::string& text, bool primary)
{
	std::lock_guard<std::mutex> guard(fLock);
	(primary ? fSelection : fClipboard) = text;
}

std::string HeadlessDisplay::ClipboardText(bool primary)
{
	std::lock_guard<std::mutex> guard(fLock);
	return primary ? fSelection : fClipboard;
}

#ifdef BEKIT_TEST_HOOKS

bool HeadlessDisplay::Snapshot(int32 id, testhook::Frame* frame)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fHosts.find(id);
	if (it == fHosts.end() || it->second.frame.Empty())
		return false;
	frame->pixels = it->second.frame.pixels;
	frame->width = it->second.frame.width;
	frame->height = it->second.frame.height;
	return true;
}

// A host can be destroyed between this check and the queued task, so the handlers look the id up
// again. The tasks hold copies, since `input` may be gone when they run.
void HeadlessDisplay::Inject(int32 id, const testhook::Input& input)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fHosts.count(id) == 0)
			return;
	}
	switch (input.kind) {
		case testhook::Input::kMouseDown:
		case testhook::Input::kMouseUp: {
			bool down = input.kind == testhook::Input::kMouseDown;
			Post([=, this]() { HandleMouseButton(id, input.x, input.y, down); });
			break;
		}
		case testhook::Input::kMouseMove:
			Post([=, this]() { HandleMotion(id, input.x, input.y); });
			break;
		case testhook::Input::kWheel: Post([=, this]() { HandleWheel(id, input.y); }); break;
		case testhook::Input::kResize:
			Post([=, this]() { HandleResize(id, input.x, input.y); });
			break;
		case testhook::Input::kKey: {
			// What a keyboard can type: the keys with a byte of their own, printable
			// characters (a capital one with shift), function keys.
			uint32 modifiers =
				input.modifiers & (B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY);
			// rawKey stays 0 except for function keys. 'a' (97) with shift becomes 'A' (65), and
			// 'A' without shift gains it, so a letter and its modifiers agree.
			int32 byte = input.key, rawKey = 0;
			switch (byte) {
				case B_ENTER:
				case B_ESCAPE:
				case B_TAB:
				case B_BACKSPACE:
				case B_DELETE:
				case B_UP_ARROW:
				case B_DOWN_ARROW:
				case B_LEFT_ARROW:
				case B_RIGHT_ARROW:
				case B_HOME:
				case B_END:
				case B_PAGE_UP:
				case B_PAGE_DOWN: break;
				case B_FUNCTION_KEY:
					if (input.rawKey < B_F1_KEY || input.rawKey > B_F12_KEY)
						return;
					rawKey = input.rawKey;
					break;
				default:
					if (byte < 32 || byte >= 127)
						return;
					if (byte >= 'A' && byte <= 'Z')
						modifiers |= B_SHIFT_KEY;
					else if (byte >= 'a' && byte <= 'z' && (modifiers & B_SHIFT_KEY) != 0)
						byte -= 'a' - 'A';
					break;
			}
			Post([=, this]() { HandleKey(id, byte, rawKey, modifiers); });
			break;
		}
	}
}

void HeadlessDisplay::HandleMouseButton(int32 id, int32 x, int32 y, bool down)
{
	std::lock_guard<std::mutex> guard(fLock);
	int32 at = id;
	// While a button is held, the pressed host keeps the mouse.
	if (!down && fCaptureHost != 0)
		id = fCaptureHost;
	auto it = fHosts.find(id);
	if (it == fHosts.end())
		return;
	Host& host = it->second;
	if (!down && id != at) {
		// Coordinates relative to the capturing host.
		auto other = fHosts.find(at);
		// With the pressed host at 100, 50 and the one under the pointer at 300, 80, a release at
		// 10, 5 becomes 10 + 300 - 100 = 210 and 5 + 80 - 50 = 35.
		if (other != fHosts.end()) {
			x += other->second.x - host.x;
			y += other->second.y - host.y;
		}
	}
	if (down) {
		// A blocked press leaves before it touches buttons, capture or click count, so with no
		// button held its release is dropped as well.
		if (ModalBlocks(id)) {
			beep();
			if (int32 modal = ModalHost())
				SetActive(modal);
			return;
		}
		fButtons |= B_PRIMARY_MOUSE_BUTTON;
		fCaptureHost = id;
		fClicks.Press(id, x, y, system_time());
		if (!host.popup)
			SetActive(id);
	} else {
		if ((fButtons & B_PRIMARY_MOUSE_BUTTON) == 0)
			return;
		fButtons &= ~uint32(B_PRIMARY_MOUSE_BUTTON);
		if (fButtons == 0)
			fCaptureHost = 0;
	}
	BMessage m = PointerMessage(down ? B_MOUSE_DOWN : B_MOUSE_UP, x, y, fButtons);
	if (down)
		m.AddInt32("clicks", fClicks.Count());
	Send(host, m);
}

void HeadlessDisplay::HandleMotion(int32 id, int32 x, int32 y)
{
	std::lock_guard<std::mutex> guard(fLock);
	int32 at = id;
	if (fCaptureHost != 0)
		id = fCaptureHost;
	auto it = fHosts.find(id);
	if (it == fHosts.end())
		return;
	if (id != at) {
		auto other = fHosts.find(at);
		if (other != fHosts.end()) {
			x += other->second.x - it->second.x;
			y += other->second.y - it->second.y;
		}
	}
	BMessage m = PointerMessage(B_MOUSE_MOVED, x, y, fButtons);
	Send(it->second, m);
}

void HeadlessDisplay::HandleWheel(int32 id, int32 notchesDown)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fHosts.find(id);
	if (it == fHosts.end())
		return;
	BMessage m(B_MOUSE_WHEEL_CHANGED);
	m.AddFloat("be:wheel_delta_x", 0.0f);
	m.AddFloat("be:wheel_delta_y", float(notchesDown));
	Send(it->second, m);
}

void HeadlessDisplay::HandleKey(int32 id, int32 byte, int32 rawKey, uint32 modifiers)
{
	std::lock_guard<std::mutex> guard(fLock);
	// A key whose host has gone since it was queued falls to the active host, which the modal
	// check may still overrule.
	if (fHosts.count(id) == 0)
		id = fActiveHost;
	// Keys typed at a window an alert holds back are the alert's.
	if (ModalBlocks(id))
		id = ModalHost();
	auto it = fHosts.find(id);
	if (it == fHosts.end())
		return;
	for (bool down : {true, false}) {
		BMessage m(down ? B_KEY_DOWN : B_KEY_UP);
		m.AddInt64("when", system_time());
		m.AddInt32("modifiers", int32(modifiers));
		m.AddInt32("key", rawKey);
		m.AddInt8("byte", int8(byte));
		char bytes[2] = {char(byte), '\0'};
		m.AddString("bytes", bytes);
		m.AddInt32("raw_char", byte);
		Send(it->second, m);
	}
}

void HeadlessDisplay::HandleResize(int32 id, int32 width, int32 height)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fHosts.find(id);
	if (it == fHosts.end())
		return;
	Host& host = it->second;
	// Compared with the known size, not the stored one, so a resize to what the window already
	// counts on sends nothing.
	if (host.popup || (width == host.knownWidth && height == host.knownHeight))
		return;
	host.knownWidth = width;
	host.knownHeight = height;
	BMessage m(B_WINDOW_RESIZED);
	m.AddInt64("when", system_time());
	m.AddFloat("width", float(width - 1));
	m.AddFloat("height", float(height - 1));
	host.target.SendMessage(&m);
}

#endif  // BEKIT_TEST_HOOKS

}  // namespace bekit
