// Driving windows in tests as a user would: input goes in through the display server, as
// real events of the (headless) display, and reaches the window on its own thread.
//
// Call UseHeadlessDisplay() before the first window is shown to keep tests off the user's
// desktop. Timeouts are in microseconds.
#pragma once

#include <SupportDefs.h>

#include <Point.h>

#include <string>

class BLooper;
class BWindow;

namespace bekit::uitest {

inline constexpr bigtime_t kDefaultTimeout = 10000000;

// Chooses SDL's dummy driver unless SDL_VIDEODRIVER already names one.
void UseHeadlessDisplay();

// Press and release of the primary button at the centre of the named view, or at a point
// in window coordinates. They return once the display has taken the events (the window
// handles them afterwards: WaitIdle). False when the window or view is not found.
bool Click(BWindow* window, const char* viewName);
bool ClickAt(BWindow* window, BPoint windowPoint);
// Two clicks pushed together, so that however slow the machine they count as a double-click.
bool DoubleClickAt(BWindow* window, BPoint windowPoint);
bool MouseDown(BWindow* window, BPoint windowPoint);
bool MouseMove(BWindow* window, BPoint windowPoint);
bool MouseUp(BWindow* window, BPoint windowPoint);
// A key press and release: `key` is a key byte (B_ENTER, B_TAB, 'a'...), `modifiers`
// kit modifier bits (B_SHIFT_KEY...).
bool PressKey(BWindow* window, int32 key, uint32 modifiers = 0);
// Points at `windowPoint` and turns the wheel `notchesDown` notches towards the user.
bool TurnWheel(BWindow* window, BPoint windowPoint, int32 notchesDown);
// A function key by its raw code: B_F1_KEY ... B_F12_KEY (F11 is the zoom key).
bool PressFunctionKey(BWindow* window, int32 rawKey, uint32 modifiers = 0);

// Returns once the looper has handled everything queued so far, including what that
// posted to itself in turn. For a window, input still in the display is waited for too.
bool WaitIdle(BLooper* looper, bigtime_t timeout = kDefaultTimeout);

// Waits for an open alert and presses its button `index` with the mouse; true once the
// alert has taken the answer.
bool AnswerAlert(int32 index, bigtime_t timeout = kDefaultTimeout);
// Same, with the keyboard: Enter presses the default (last) button.
bool AnswerAlertWithKey(int32 key, uint32 modifiers = 0, bigtime_t timeout = kDefaultTimeout);
// The text of the open alert (waiting for one), empty when none opens in time.
std::string FindAlertText(bigtime_t timeout = kDefaultTimeout);

// A shown window whose title is `title`, waiting for it; nullptr on timeout.
BWindow* FindWindow(const char* title, bigtime_t timeout = kDefaultTimeout);

// State of a named view, read under the window's lock.
int32 ControlValue(BWindow* window, const char* viewName);
bool ControlEnabled(BWindow* window, const char* viewName);
// What a menu field shows.
std::string MenuFieldLabel(BWindow* window, const char* viewName);

// Writes what the window shows as a PNG, after it has settled.
status_t Screenshot(BWindow* window, const char* pngPath);

}  // namespace bekit::uitest
