/*
 * Drives windows and alerts from a test as a user would: it finds a window's host, injects mouse,
 * wheel or key input and syncs with the display server before returning. Click, wheel and key
 * calls first let the window settle through WaitIdle, while the bare MouseDown, MouseMove and
 * MouseUp do not, so a drag can be built from them. Kit state is read with the looper locked. A
 * true result from an input call says the input was put in, not that the window has acted on it.
 */
#include "UiTest.h"

#include <Alert.h>
#include <Button.h>
#include <Control.h>
#include <Errors.h>
#include <Handler.h>
#include <Looper.h>
#include <MenuField.h>
#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include "AlertTracker.h"
#include "DisplayServer.h"
#include "IdleProbe.h"
#include "KitInspector.h"
#include "LooperInspector.h"
#include "TestInput.h"

#include <cstdlib>
#include <cstring>

namespace bekit::uitest {

namespace {

// Answers an idle probe from inside any looper.
class ProbeHandler : public BHandler {
public:
	explicit ProbeHandler(IdleProbe* probe) : BHandler("_idle_probe_"), fProbe(probe) {}

	void MessageReceived(BMessage*) override
	{
		// A plain looper reports no settling of its own, so only the queue count decides whether
		// WaitIdle probes again.
		fProbe->Answer(Looper() != nullptr ? Looper()->CountMessages() : 0, true);
	}

private:
	IdleProbe* fProbe;
};

// Never negative, so the result can go straight into a timed wait: a deadline of 5000 gives 800 at
// time 4200 and 0 at 5600.
bigtime_t Remaining(bigtime_t deadline)
{
	bigtime_t now = system_time();
	return deadline > now ? deadline - now : 0;
}

// Runs `f` with the window locked; false when it is gone.
template <typename F> bool WithWindow(BWindow* window, F f)
{
	if (window == nullptr)
		return false;
	BLooper* looper = bekit::LooperInspector::LockLooper(window->bekit_Id());
	if (looper == nullptr)
		return false;
	// Runs on the caller's thread with the looper held, so `f` must not wait for the window to
	// handle a message.
	f();
	looper->Unlock();
	return true;
}

// Polls until the window has a nonzero host and is not hidden. The look comes before the deadline
// test, so a timeout of 0 still looks once. `*host` is written only on success.
bool HostOf(BWindow* window, int32* host, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	for (;;) {
		int32 h = 0;
		bool hidden = true;
		if (!WithWindow(window, [&] {
				h = bekit::KitInspector::Host(window);
				hidden = window->IsHidden();
			}))
			return false;
		if (h != 0 && !hidden) {
			*host = h;
			return true;
		}
		if (Remaining(deadline) == 0)
			return false;
		// The lock is released by now, so the window's thread can go on to show it.
		snooze(2000);
	}
}

// `kind` 0 presses, 1 moves and 2 releases; anything higher moves there and then clicks kind - 2
// times, so 3 is a click and 4 a double click.
bool Inject(BWindow* window, BPoint where, int kind)
{
	int32 host = 0;
	if (!HostOf(window, &host, kDefaultTimeout))
		return false;
	DisplayServer& display = DisplayServer::Get();
	// The host takes device pixels: the window's scale times its logical point.
	float scale = window->bekit_Scale();
	// The cast cuts towards zero: at scale 1.5 the point (11, 7) becomes pixel (16, 10).
	int32 x = int32(where.x * scale), y = int32(where.y * scale);
	switch (kind) {
		case 0: InjectMouseButton(host, x, y, true); break;
		case 1: InjectMouseMove(host, x, y); break;
		case 2: InjectMouseButton(host, x, y, false); break;
		default:
			InjectMouseMove(host, x, y);
			for (int click = 0; click < kind - 2; click++) {
				InjectMouseButton(host, x, y, true);
				InjectMouseButton(host, x, y, false);
			}
			break;
	}
	display.Sync();
	return true;
}

}  // namespace

void UseHeadlessDisplay()
{
	// The final 0 keeps a value already set in the environment, so a run can still pick another
	// driver. SDL reads the variable when its video starts, so this must be called before that.
	setenv("SDL_VIDEODRIVER", "dummy", 0);
}

bool ClickAt(BWindow* window, BPoint windowPoint)
{
	// The result is not tested: the click goes in even if the window is still busy when the wait
	// ends.
	WaitIdle(window);
	return Inject(window, windowPoint, 3);
}

bool DoubleClickAt(BWindow* window, BPoint windowPoint)
{
	WaitIdle(window);
	return Inject(window, windowPoint, 4);
}

bool Click(BWindow* window, const char* viewName)
{
	WaitIdle(window);
	BPoint centre;
	bool found = false;
	if (!WithWindow(window,
			[&] {
				BView* view = window->FindView(viewName);
				if (view == nullptr)
					return;
				BRect r = view->ConvertToWindow(view->Bounds());
				// Cut to whole units: edges 10 and 25 give 17, not 17.5.
				centre = BPoint(float(int32((r.left + r.right) / 2)),
					float(int32((r.top + r.bottom) / 2)));
				found = true;
			})
		|| !found)
		return false;
	return Inject(window, centre, 3);
}

bool MouseDown(BWindow* window, BPoint windowPoint)
{
	return Inject(window, windowPoint, 0);
}

bool MouseMove(BWindow* window, BPoint windowPoint)
{
	return Inject(window, windowPoint, 1);
}

bool MouseUp(BWindow* window, BPoint windowPoint)
{
	return Inject(window, windowPoint, 2);
}

bool TurnWheel(BWindow* window, BPoint windowPoint, int32 notchesDown)
{
	WaitIdle(window);
	int32 host = 0;
	if (!HostOf(window, &host, kDefaultTimeout))
		return false;
	// The wheel event carries no position, so the pointer has to be over the target first.
	InjectMouseMove(host, int32(windowPoint.x * window->bekit_Scale()),
		int32(windowPoint.y * window->bekit_Scale()));
	InjectWheel(host, notchesDown);
	DisplayServer::Get().Sync();
	return true;
}

bool PressKey(BWindow* window, int32 key, uint32 modifiers)
{
	WaitIdle(window);
	int32 host = 0;
	if (!HostOf(window, &host, kDefaultTimeout))
		return false;
	InjectKey(host, key, modifiers);
	DisplayServer::Get().Sync();
	return true;
}

bool PressFunctionKey(BWindow* window, int32 rawKey, uint32 modifiers)
{
	WaitIdle(window);
	int32 host = 0;
	if (!HostOf(window, &host, kDefaultTimeout))
		return false;
	InjectFunctionKey(host, rawKey, modifiers);
	DisplayServer::Get().Sync();
	return true;
}

// Posts a probe, waits for its answer and repeats until one finds nothing queued behind it and the
// looper settled. If two messages wait behind the first probe it reports 2, and a new one is
// posted. A looper whose thread is not running counts as idle, since nothing would answer. Calling
// this on the looper's own thread would block the very thread that must answer.
bool WaitIdle(BLooper* looper, bigtime_t timeout)
{
	if (looper == nullptr)
		return false;
	int32 id = looper->bekit_Id();
	bigtime_t deadline = system_time() + timeout;
	for (;;) {
		BLooper* locked = bekit::LooperInspector::LockLooper(id);
		if (locked == nullptr)
			return false;
		bool isWindow = locked->bekit_IsWindow();
		bool running = locked->Thread() > 0;
		locked->Unlock();
		if (!running)
			return true;
		if (isWindow)
			DisplayServer::Get().Sync();
		// Leaked on timeout: the looper may still answer it later.
		IdleProbe* probe = new IdleProbe();
		ProbeHandler* handler = nullptr;
		BMessage message(isWindow ? bekit::kMsgIdleProbe : uint32(0x5f49444c));
		status_t status;
		if (isWindow) {
			// The cast fixes which base the untyped pointer refers to; the receiver must take it
			// out as the same WindowProbe type.
			message.AddPointer("probe", static_cast<testhook::WindowProbe*>(probe));
			status = looper->PostMessage(&message);
		} else {
			locked = bekit::LooperInspector::LockLooper(id);
			if (locked == nullptr)
				return false;
			handler = new ProbeHandler(probe);
			// A handler must belong to the looper before a message can be targeted at it, and
			// adding or removing one needs the looper locked.
			locked->AddHandler(handler);
			status = locked->PostMessage(&message, handler);
			locked->Unlock();
		}
		if (status != B_OK)
			return false;
		if (!probe->Wait(Remaining(deadline)))
			return false;
		bool idle = probe->Queued() == 0 && probe->Settled();
		if (handler != nullptr) {
			locked = bekit::LooperInspector::LockLooper(id);
			if (locked != nullptr) {
				locked->RemoveHandler(handler);
				locked->Unlock();
			}
			delete handler;
		}
		delete probe;
		if (idle)
			return true;
		if (Remaining(deadline) == 0)
			return false;
	}
}

// Polls until the tracker has no text for the alert, against the caller's deadline rather than a
// fresh timeout.
static bool AlertAnswered(int32 id, bigtime_t deadline)
{
	while (Remaining(deadline) > 0) {
		if (AlertTracker::TextOf(id).empty()) {
			// Closed(): the tracker forgets it as the answer is taken.
			BLooper* l = bekit::LooperInspector::LockLooper(id);
			if (l == nullptr)
				return true;
			l->Unlock();
			return true;
		}
		snooze(2000);
	}
	return false;
}

bool AnswerAlert(int32 index, bigtime_t timeout)
{
	// One deadline covers opening, settling and closing: if the alert takes 1 s of a 5 s timeout
	// to open, 4 s remain. The host lookup inside Inject has its own limit, kDefaultTimeout.
	bigtime_t deadline = system_time() + timeout;
	int32 id = AlertTracker::WaitForOpen(timeout);
	if (id < 0)
		return false;
	BLooper* looper = bekit::LooperInspector::LockLooper(id);
	if (looper == nullptr)
		return false;
	BAlert* alert = dynamic_cast<BAlert*>(looper);
	BPoint centre;
	bool found = false;
	if (alert != nullptr) {
		if (BButton* button = alert->ButtonAt(index)) {
			BRect r = button->ConvertToWindow(button->Bounds());
			centre =
				BPoint(float(int32((r.left + r.right) / 2)), float(int32((r.top + r.bottom) / 2)));
			found = true;
		}
	}
	looper->Unlock();
	if (!found)
		return false;
	WaitIdle(alert, Remaining(deadline));
	if (!Inject(alert, centre, 3))
		return false;
	return AlertAnswered(id, deadline);
}

// Needs no button index, as the alert itself decides what the key does. A key that leaves it open
// runs out the time and gives false.
bool AnswerAlertWithKey(int32 key, uint32 modifiers, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	int32 id = AlertTracker::WaitForOpen(timeout);
	if (id < 0)
		return false;
	BLooper* looper = bekit::LooperInspector::LockLooper(id);
	if (looper == nullptr)
		return false;
	BWindow* alert = static_cast<BWindow*>(looper);
	looper->Unlock();
	if (!PressKey(alert, key, modifiers))
		return false;
	return AlertAnswered(id, deadline);
}

std::string FindAlertText(bigtime_t timeout)
{
	int32 id = AlertTracker::WaitForOpen(timeout);
	// Empty also when the alert closes between the two calls.
	return id < 0 ? std::string() : AlertTracker::TextOf(id);
}

// Takes the first visible window whose title matches exactly, locking one looper at a time. It
// comes back unlocked, so it must stay open while the caller uses it.
BWindow* FindWindow(const char* title, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	for (;;) {
		for (int32 id : bekit::LooperInspector::Loopers()) {
			BLooper* looper = bekit::LooperInspector::LockLooper(id);
			// A looper can quit after the list was taken; it is passed over.
			if (looper == nullptr)
				continue;
			BWindow* window = looper->bekit_IsWindow() ? static_cast<BWindow*>(looper) : nullptr;
			bool match = window != nullptr && !window->IsHidden()
				&& std::strcmp(window->Title(), title) == 0;
			looper->Unlock();
			if (match)
				return window;
		}
		if (Remaining(deadline) == 0)
			return nullptr;
		snooze(5000);
	}
}

int32 ControlValue(BWindow* window, const char* viewName)
{
	// Stays -1 when the window or view is missing or the view is not a BControl, so a control
	// whose value is -1 reads the same.
	int32 value = -1;
	WithWindow(window, [&] {
		if (BControl* control = dynamic_cast<BControl*>(window->FindView(viewName)))
			value = control->Value();
	});
	return value;
}

bool ControlEnabled(BWindow* window, const char* viewName)
{
	bool enabled = false;
	WithWindow(window, [&] {
		if (BControl* control = dynamic_cast<BControl*>(window->FindView(viewName)))
			enabled = control->IsEnabled();
		else if (BMenuField* field = dynamic_cast<BMenuField*>(window->FindView(viewName)))
			enabled = field->IsEnabled();
	});
	return enabled;
}

std::string MenuFieldLabel(BWindow* window, const char* viewName)
{
	std::string label;
	WithWindow(window, [&] {
		if (BMenuField* field = dynamic_cast<BMenuField*>(window->FindView(viewName)))
			label = bekit::KitInspector::ShownLabel(field);
	});
	return label;
}

status_t Screenshot(BWindow* window, const char* pngPath)
{
	// WaitIdle is also false for a null or closed window, so those give B_TIMED_OUT too;
	// B_BAD_VALUE is left for a window that goes away after settling.
	if (!WaitIdle(window))
		return B_TIMED_OUT;
	DisplayServer::Get().Sync();
	status_t status = B_NO_INIT;
	if (!WithWindow(window, [&] { status = bekit::KitInspector::Screenshot(window, pngPath); }))
		return B_BAD_VALUE;
	return status;
}

}  // namespace bekit::uitest
