/*
 * Draws a label next to a raised box that shows the menu's current choice, and opens that menu as
 * a pop-up below the box. Mouse presses and keys both end in Open(), which passes the menu's
 * pop-up content to the window, or has the window close it if it is already showing. Box() derives
 * the box from the divider, so drawing, hit testing and pop-up placement share one rectangle. The
 * field owns its menu and deletes it.
 */
#include "MenuField.h"

#include <Menu.h>
#include <MenuItem.h>
#include <Window.h>

#include "Badge.h"

#include <cmath>
#include <string>

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags), fLabel(label != nullptr ? label : ""), fMenu(menu),
	  fDivider(0), fEnabled(true)
{
	SetViewColor(B_PANEL_BACKGROUND_COLOR_VALUE);
	// A label 40.5 wide puts the divider at floor(46.5) = 46. Without a label it stays 0 and the
	// box fills the whole view.
	if (!fLabel.empty())
		fDivider = std::floor(StringWidth(fLabel.c_str()) + 6);
	if (fMenu != nullptr)
		fMenu->SetField(this, {});
}

BMenuField::~BMenuField()
{
	// The open pop-up still refers to the menu, so it must close before the menu is deleted.
	if (fMenu != nullptr && fMenu->IsPopupOpen({}) && Window() != nullptr)
		Window()->ClosePopup({});
	delete fMenu;
}

void BMenuField::SetDivider(float divider)
{
	// std::max(0.0f, NaN) answers 0, so without this test a NaN would reset the divider instead of
	// leaving it alone.
	if (std::isnan(divider))
		return;
	fDivider = std::max(0.0f, divider);
	Invalidate();
}

void BMenuField::SetLabel(const char* label)
{
	// The divider keeps its place, so a label of another width does not move the box.
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

void BMenuField::SetEnabled(bool enabled)
{
	fEnabled = enabled;
	if (fMenu != nullptr)
		fMenu->SetEnabled(enabled);
	Invalidate();
}

const char* BMenuField::ShownLabel() const
{
	if (fMenu == nullptr)
		return "";
	if (fMenu->IsLabelFromMarked()) {
		BMenuItem* marked = fMenu->FindMarked();
		return marked != nullptr ? marked->Label() : "";
	}
	return fMenu->Name() != nullptr ? fMenu->Name() : "";
}

BRect BMenuField::Box() const
{
	BRect b = Bounds();
	BRect box(b.left + fDivider, b.top, b.right, b.bottom);
	// A divider past the right edge gives a box of zero width, not an inverted one: bounds 0 to
	// 100 with divider 150 yield left = right = 100.
	if (box.left > box.right)
		box.left = box.right;
	return box;
}

// Drops characters from the end until the rest plus an ellipsis fits. If nothing fits, the
// ellipsis is returned alone, even when it is wider than `width`.
std::string BMenuField::FittedLabel(const char* label, float width) const
{
	std::string fitted = label;
	if (StringWidth(fitted.c_str()) <= width)
		return fitted;
	static const char kEllipsis[] = "\xe2\x80\xa6";
	while (!fitted.empty()) {
		// Whole characters only: continuation bytes go with the byte that leads them.
		size_t end = fitted.size() - 1;
		// For a final "é" (bytes C3 A9), `end` starts on A9, steps back to C3, and both bytes are
		// erased.
		while (end > 0 && (static_cast<unsigned char>(fitted[end]) & 0xc0) == 0x80)
			end--;
		fitted.erase(end);
		if (StringWidth((fitted + kEllipsis).c_str()) <= width)
			break;
	}
	return fitted + kEllipsis;
}

void BMenuField::Draw(BRect)
{
	font_height fh;
	GetFontHeight(&fh);
	BRect b = Bounds();
	// Centres the text's ascent and descent on the middle: bounds 0 to 20 with ascent 10 and
	// descent 4 give 10 + 3 = 13.
	float baseline = std::floor((b.top + b.bottom) / 2 + (fh.ascent - fh.descent) / 2);
	rgb_color text = fEnabled ? make_color(0, 0, 0) : make_color(152, 152, 152);
	if (!fLabel.empty() && fDivider > 0) {
		SetHighColor(text);
		DrawString(fLabel.c_str(), BPoint(b.left + 1, baseline));
	}
	BRect box = Box().InsetByCopy(1, 1);
	// A raised box with a drop shadow, as pop-up fields have.
	SetHighColor(fEnabled ? make_color(96, 96, 96) : make_color(168, 168, 168));
	StrokeRect(BRect(box.left, box.top, box.right - 1, box.bottom - 1));
	SetHighColor(128, 128, 128);
	StrokeLine(BPoint(box.left + 1, box.bottom), box.RightBottom());
	StrokeLine(BPoint(box.right, box.top + 1), box.RightBottom());
	// Right and bottom give up two units, one to the outline and one to the shadow outside it.
	BRect face(box.left + 1, box.top + 1, box.right - 2, box.bottom - 2);
	bool open = fMenu != nullptr && fMenu->IsPopupOpen({});
	SetHighColor(open ? make_color(184, 184, 184) : make_color(232, 232, 232));
	FillRect(face);
	SetHighColor(255, 255, 255);
	StrokeLine(face.LeftTop(), face.RightTop());
	StrokeLine(face.LeftTop(), face.LeftBottom());
	// The small arrow that says "this pops up".
	float ax = face.right - 10, ay = std::floor((face.top + face.bottom) / 2) - 1;
	SetHighColor(text);
	FillTriangle(BPoint(ax, ay), BPoint(ax + 6, ay), BPoint(ax + 3, ay + 3));
	// The label ends before the arrow: one too long loses its end to an ellipsis.
	std::string shown = FittedLabel(ShownLabel(), ax - 3 - (face.left + 4));
	SetHighColor(text);
	DrawString(shown.c_str(), BPoint(face.left + 4, baseline));
	if (IsFocus() && Window() != nullptr && Window()->IsActive()) {
		SetHighColor(0, 0, 229);
		// At least 8 wide, so that focus still shows under an empty label.
		float w = StringWidth(shown.c_str());
		StrokeLine(BPoint(face.left + 4, baseline + 2),
			BPoint(face.left + 4 + std::max(w, 8.0f), baseline + 2));
	}
}

bool BMenuField::AcceptsFocus(bekit::Badge<BView>) const
{
	return fEnabled;
}

void BMenuField::Open()
{
	if (!fEnabled || fMenu == nullptr || Window() == nullptr)
		return;
	// A second press or key while the menu is showing closes it again.
	if (fMenu->IsPopupOpen({})) {
		Window()->ClosePopup({});
		return;
	}
	BRect box = Box();
	BPoint below = ConvertToScreen(BPoint(box.left + 1, box.bottom + 1));
	Window()->OpenPopup(fMenu->Popup({}), below, box.Width() - 1, this, {});
	Invalidate();
}

void BMenuField::MouseDown(BPoint where)
{
	if (Box().Contains(where))
		Open();
}

void BMenuField::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1
		&& (bytes[0] == B_SPACE || bytes[0] == B_DOWN_ARROW || bytes[0] == B_UP_ARROW)) {
		Open();
		return;
	}
	BView::KeyDown(bytes, numBytes);
}
