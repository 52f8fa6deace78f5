/*
 * Draws a push button and keeps its default flag in step with the window's choice of default
 * button. The flag lives in the button and the choice in the window, so MakeDefault, attaching and
 * detaching each bring the two together. Mouse clicks arrive through BControl's press tracking,
 * while Space, Enter and DefaultButton::Press go to Invoke directly.
 */
#include "Button.h"

#include <Window.h>

#include "DefaultButton.h"

#include <cmath>

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags), fIsDefault(false)
{}

BButton::~BButton()
{}

void BButton::MakeDefault(bool flag)
{
	if (flag != fIsDefault) {
		fIsDefault = flag;
		Invalidate();
	}
	// A button outside a window only remembers the flag; AttachedToWindow hands it over later.
	BWindow* window = Window();
	if (window == nullptr)
		return;
	// The window is told only when its choice differs. A button losing the flag withdraws only
	// itself, so it cannot clear another button that has already taken over.
	if (flag && window->DefaultButton() != this)
		window->SetDefaultButton(this);
	else if (!flag && window->DefaultButton() == this)
		window->SetDefaultButton(nullptr);
}

void BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fIsDefault)
		Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow()
{
	// Done before the base class hook, so that the window does not go on naming a button that has
	// left it.
	if (Window() != nullptr && Window()->DefaultButton() == this)
		Window()->SetDefaultButton(nullptr);
	BControl::DetachedFromWindow();
}

void BButton::Draw(BRect)
{
	BRect b = Bounds();
	bool enabled = IsEnabled();
	bool pressed = PressedInside() || Value() != 0;
	if (fIsDefault) {
		SetHighColor(enabled ? make_color(96, 96, 96) : make_color(168, 168, 168));
		StrokeRect(b);
		SetHighColor(enabled ? make_color(152, 152, 152) : make_color(192, 192, 192));
		StrokeRect(b.InsetByCopy(1, 1));
	}
	// Inset by 2 with or without the ring, so the face stays put when the default flag changes.
	// Bounds of 0 to 99 give a body of 2 to 97 and a face of 3 to 96.
	BRect body = b.InsetByCopy(2, 2);
	SetHighColor(enabled ? make_color(96, 96, 96) : make_color(168, 168, 168));
	StrokeRect(body);
	BRect face = body.InsetByCopy(1, 1);
	// Pressing swaps the two bevel colours, which makes the face look sunken; a disabled button
	// overrides both.
	rgb_color light = pressed ? make_color(120, 120, 120) : make_color(255, 255, 255);
	rgb_color dark = pressed ? make_color(255, 255, 255) : make_color(152, 152, 152);
	if (!enabled) {
		light = make_color(240, 240, 240);
		dark = make_color(200, 200, 200);
	}
	SetHighColor(pressed ? make_color(168, 168, 168) : make_color(232, 232, 232));
	FillRect(face);
	SetHighColor(light);
	StrokeLine(face.LeftTop(), face.RightTop());
	StrokeLine(face.LeftTop(), face.LeftBottom());
	SetHighColor(dark);
	StrokeLine(face.LeftBottom(), face.RightBottom());
	StrokeLine(face.RightTop(), face.RightBottom());

	if (Label() != nullptr && *Label() != '\0') {
		font_height fh;
		GetFontHeight(&fh);
		float w = StringWidth(Label());
		float x = std::floor((face.left + face.right - w) / 2 + 1);
		// Centred on the face: the text between its ascent and descent, not a pixel lower, so
		// that it stays clear of the bottom border.
		float baseline = std::floor((face.top + face.bottom) / 2 + (fh.ascent - fh.descent) / 2);
		SetHighColor(pressed ? make_color(255, 255, 255) : TextColor());
		DrawString(Label(), BPoint(x, baseline));
		if (IsFocus())
			DrawFocusLine(BRect(x, baseline + 2, x + w, baseline + 2));
	}
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (IsEnabled() && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		Invoke();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

status_t BButton::Invoke(BMessage* message)
{
	return BControl::Invoke(message);
}

namespace bekit {

void DefaultButton::Mark(BButton* button, bool isDefault)
{
	button->MakeDefault(isDefault);
}

bool DefaultButton::Is(const BButton* button, const BView* view)
{
	return button != nullptr && static_cast<const BView*>(button) == view;
}

bool DefaultButton::Press(BButton* button)
{
	if (button == nullptr || !button->IsEnabled() || button->IsHidden())
		return false;
	// The status of Invoke is dropped: true means that the button was pressed, not that its
	// message was delivered.
	button->Invoke();
	return true;
}

}  // namespace bekit
