/*
 * Holds what controls share: label, value, enabled state, focus rules and the tracking of a mouse
 * press. MouseDown starts a press, MouseMoved follows whether the pointer is inside, and MouseUp
 * ends it and calls Clicked for a release within the bounds. Clicked invokes by default, and
 * BCheckBox overrides it to toggle first.
 */
#include "Control.h"

#include <Errors.h>
#include <Looper.h>
#include <Message.h>
#include <Window.h>

#include "Badge.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags), BInvoker(message),
	  fLabel(label != nullptr ? label : ""), fHasLabel(label != nullptr), fValue(0), fEnabled(true),
	  fTracking(false), fPressedInside(false)
{
	SetViewColor(B_PANEL_BACKGROUND_COLOR_VALUE);
	SetLowColor(B_PANEL_BACKGROUND_COLOR_VALUE);
}

BControl::~BControl()
{}

void BControl::SetValue(int32 value)
{
	// An unchanged value costs no redraw. Setting a value never invokes; callers do that
	// themselves.
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void BControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// Giving up focus still works after fEnabled is cleared, as MakeFocus refuses a disabled
	// control only when asked to take focus.
	if (!enabled && IsFocus())
		MakeFocus(false);
	Invalidate();
}

void BControl::SetLabel(const char* label)
{
	// Keeps a null label apart from an empty one, since both are stored as "".
	fHasLabel = label != nullptr;
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

status_t BControl::SetTarget(const BHandler* handler, const BLooper* looper)
{
	if (handler == nullptr && looper == nullptr) {
		ClearTarget();
		return B_OK;
	}
	return BInvoker::SetTarget(handler, looper);
}

BMessenger BControl::DefaultTarget() const
{
	return Window() != nullptr ? BMessenger(Window()) : BMessenger();
}

void BControl::AttachedToWindow()
{
	BView::AttachedToWindow();
}

void BControl::MakeFocus(bool focus)
{
	if (focus && !fEnabled)
		return;
	BView::MakeFocus(focus);
}

bool BControl::AcceptsFocus(bekit::Badge<BView>) const
{
	return fEnabled;
}

void BControl::Clicked(bekit::Badge<BControl>)
{
	Invoke();
}

rgb_color BControl::TextColor() const
{
	return fEnabled ? make_color(0, 0, 0) : make_color(152, 152, 152);
}

void BControl::DrawFocusLine(BRect r)
{
	if (!IsFocus() || Window() == nullptr || !Window()->IsActive())
		return;
	rgb_color saved = HighColor();
	SetHighColor(0, 0, 229);
	StrokeLine(r.LeftBottom(), r.RightBottom());
	SetHighColor(saved);
}

void BControl::MouseDown(BPoint)
{
	if (!IsEnabled())
		return;
	fTracking = true;
	fPressedInside = true;
	Invalidate();
}

void BControl::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fTracking)
		return;
	bool inside = Bounds().Contains(where);
	// Redraws only when the pointer crosses the border, not on every move.
	if (inside != fPressedInside) {
		fPressedInside = inside;
		Invalidate();
	}
}

void BControl::MouseUp(BPoint where)
{
	if (!fTracking)
		return;
	// The press is over before Clicked runs, so code called from there sees a released control.
	fTracking = false;
	fPressedInside = false;
	Invalidate();
	if (IsEnabled() && Bounds().Contains(where))
		Clicked({});
}
