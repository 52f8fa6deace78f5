/*
 * Keeps the tree of views and carries geometry, drawing and input through it. A frame is in the
 * parent's coordinates, while bounds start at fOrigin, the scroll position; the Convert methods
 * move between the two. Changes go up: Invalidate clips an area to the ancestors and hands it to
 * the window. Painting comes down: DrawTree lends each visible, damaged view a canvas for the
 * length of its Draw. Attach and Detach walk the same tree to tie views to a window, and the
 * window's lock or thread guards changes.
 */
#include "View.h"

#include <Message.h>
#include <ScrollBar.h>
#include <Window.h>

#include "Badge.h"
#include "Canvas.h"
#include "DisplayScale.h"
#include "KitAssert.h"
#include "TextRenderer.h"

#include <algorithm>
#include <cstring>

#if BEKIT_ASSERTIONS
namespace {

// A view is touched on its window's thread or by a thread that holds the window's lock;
// before its window first runs (while it is built) by whoever builds it.
bool CallerMayTouch(const BWindow* window)
{
	return window == nullptr || window->Thread() < 0 || window->IsLocked();
}

}  // namespace
#endif

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fFrame(frame), fOrigin(0, 0), fResizingMode(resizingMode), fFlags(flags),
	  fParent(nullptr), fWindow(nullptr), fViewColor(make_color(255, 255, 255)),
	  fHighColor(make_color(0, 0, 0)), fLowColor(make_color(255, 255, 255)), fFontSize(12),
	  fPen(0, 0), fHidden(false), fHorizontalBar(nullptr), fVerticalBar(nullptr), fCanvas(nullptr)
{}

BView::~BView()
{
	// The bars go first so that they do not keep a pointer to a dead view. Detach then lets the
	// window drop its own pointers. By now the subclass part is gone, so a subclass's
	// DetachedFromWindow does not run for this view; RemoveSelf before deleting does run it.
	if (fVerticalBar != nullptr)
		fVerticalBar->ForgetTarget({});
	if (fHorizontalBar != nullptr)
		fHorizontalBar->ForgetTarget({});
	if (fWindow != nullptr)
		Detach();
	if (fParent != nullptr) {
		auto& siblings = fParent->fChildren;
		siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
	}
	// The list is emptied and fParent cleared before the deletes, or each child's destructor would
	// erase itself from the vector being walked.
	std::vector<BView*> children;
	children.swap(fChildren);
	for (BView* child : children) {
		child->fParent = nullptr;
		delete child;
	}
}

void BView::AddChild(BView* child, BView* before)
{
	BEKIT_ASSERT(CallerMayTouch(fWindow));
	if (child == nullptr || child->fParent != nullptr || child == this)
		return;
	// A null or unknown `before` is not found, so the child goes to the end. Order matters: later
	// children are painted over earlier ones and are hit first by the mouse.
	auto at = std::find(fChildren.begin(), fChildren.end(), before);
	fChildren.insert(at, child);
	child->fParent = this;
	if (fWindow != nullptr) {
		child->Attach(fWindow);
		child->Invalidate();
	}
}

// The child is detached and unlinked but not deleted, so the caller owns it again. False means it
// was not a direct child of this view.
bool BView::RemoveChild(BView* child)
{
	BEKIT_ASSERT(CallerMayTouch(fWindow));
	if (child == nullptr || child->fParent != this)
		return false;
	if (fWindow != nullptr)
		Invalidate(child->Frame());
	child->Detach();
	fChildren.erase(std::remove(fChildren.begin(), fChildren.end(), child), fChildren.end());
	child->fParent = nullptr;
	return true;
}

bool BView::RemoveSelf()
{
	if (fParent != nullptr)
		return fParent->RemoveChild(this);
	return false;
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= int32(fChildren.size()))
		return nullptr;
	return fChildren[size_t(index)];
}

// Searches depth first, this view before its children, so the first of several equal names wins.
BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	if (Name() != nullptr && std::strcmp(Name(), name) == 0)
		return const_cast<BView*>(this);
	for (BView* child : fChildren) {
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

// A frame of (10, 10, 109, 59) scrolled to (0, 30) has bounds (0, 30, 99, 79).
BRect BView::Bounds() const
{
	return BRect(fOrigin.x, fOrigin.y, fOrigin.x + fFrame.Width(), fOrigin.y + fFrame.Height());
}

void BView::MoveTo(BPoint where)
{
	BEKIT_ASSERT(CallerMayTouch(fWindow));
	if (where == fFrame.LeftTop())
		return;
	// The old place belongs to the parent once the view has gone, so it is invalidated there
	// before the frame changes; the new place follows after.
	if (fParent != nullptr)
		fParent->Invalidate(fFrame);
	fFrame.OffsetTo(where);
	Invalidate();
	if (fFlags & B_FRAME_EVENTS)
		FrameMoved(where);
}

void BView::SetSize(float width, float height)
{
	BEKIT_ASSERT(CallerMayTouch(fWindow));
	// Children receive the change in size, not the new size, and each applies it by its own
	// resizing mode. An unchanged size stops here, which ends the recursion and spares a redraw.
	float dw = width - fFrame.Width(), dh = height - fFrame.Height();
	if (dw == 0 && dh == 0)
		return;
	if (fParent != nullptr)
		fParent->Invalidate(fFrame);
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	for (BView* child : fChildren)
		child->ParentResized(dw, dh);
	Invalidate();
	if (fFlags & B_FRAME_EVENTS)
		FrameResized(width, height);
}

void BView::ResizeTo(float width, float height)
{
	SetSize(width, height);
}

void BView::ScrollTo(BPoint where)
{
	if (where == fOrigin)
		return;
	// Set before the bars are told: a bar that scrolls its target back to this same point then
	// meets the early return above instead of looping.
	fOrigin = where;
	Invalidate();
	// Keep attached scroll bars in step when the view is scrolled directly.
	if (fVerticalBar != nullptr && fVerticalBar->Value() != where.y)
		fVerticalBar->SetValue(where.y);
	if (fHorizontalBar != nullptr && fHorizontalBar->Value() != where.x)
		fHorizontalBar->SetValue(where.x);
}

void BView::ParentResized(float dw, float dh)
{
	// The mode holds four bits per side, from the top bits down: top, left, bottom, right. Each
	// names the parent edge that side follows. If the parent grows 20 wider, a side tied to the
	// right edge moves 20, one tied to the centre 10, others 0. So left fixed and right following
	// widens the view, while both following moves it.
	auto shift = [](uint32 nibble, float delta) -> float {
		switch (nibble) {
			case _VIEW_BOTTOM_:
			case _VIEW_RIGHT_: return delta;
			case _VIEW_CENTER_: return delta / 2;
			default: return 0;
		}
	};
	BRect f = fFrame;
	f.top += shift((fResizingMode >> 12) & 0xf, dh);
	f.left += shift((fResizingMode >> 8) & 0xf, dw);
	f.bottom += shift((fResizingMode >> 4) & 0xf, dh);
	f.right += shift(fResizingMode & 0xf, dw);
	// A parent that shrinks a lot could turn the frame inside out; it stops at zero size instead.
	if (f.Width() < 0)
		f.right = f.left;
	if (f.Height() < 0)
		f.bottom = f.top;
	if (f.LeftTop() != fFrame.LeftTop())
		MoveTo(f.LeftTop());
	SetSize(f.Width(), f.Height());
}

BPoint BView::ConvertToParent(BPoint p) const
{
	// With the frame at (10, 10) and the origin at (0, 30), the point (5, 35) becomes (15, 15) in
	// the parent.
	return p - fOrigin + fFrame.LeftTop();
}

BRect BView::ConvertToParent(BRect r) const
{
	BPoint d = fFrame.LeftTop() - fOrigin;
	return r.OffsetByCopy(d.x, d.y);
}

BPoint BView::ConvertFromParent(BPoint p) const
{
	return p - fFrame.LeftTop() + fOrigin;
}

BRect BView::ConvertFromParent(BRect r) const
{
	BPoint d = fOrigin - fFrame.LeftTop();
	return r.OffsetByCopy(d.x, d.y);
}

BPoint BView::ConvertToWindow(BPoint p) const
{
	for (const BView* v = this; v != nullptr; v = v->fParent)
		p = v->ConvertToParent(p);
	return p;
}

BRect BView::ConvertToWindow(BRect r) const
{
	BPoint lt = ConvertToWindow(r.LeftTop());
	return r.OffsetToCopy(lt);
}

BPoint BView::ConvertFromWindow(BPoint p) const
{
	// The conversions only shift, never scale, so the window position of (0, 0) is the whole
	// offset to take away.
	BPoint zero = ConvertToWindow(BPoint(0, 0));
	return p - zero;
}

BRect BView::ConvertFromWindow(BRect r) const
{
	BPoint lt = ConvertFromWindow(r.LeftTop());
	return r.OffsetToCopy(lt);
}

BPoint BView::ConvertToScreen(BPoint p) const
{
	p = ConvertToWindow(p);
	return fWindow != nullptr ? fWindow->ConvertToScreen(p) : p;
}

BRect BView::ConvertToScreen(BRect r) const
{
	BPoint lt = ConvertToScreen(r.LeftTop());
	return r.OffsetToCopy(lt);
}

void BView::SetViewColor(rgb_color color)
{
	fViewColor = color;
	Invalidate();
}

void BView::SetFontSize(float size)
{
	// Sizes out of range are ignored and the old one stays; NaN fails the comparison too.
	if (size > 0 && size < 1000)
		fFontSize = size;
}

// Text is measured and drawn at the device size and answered in logical units.
static float ScaleOf(const BWindow* window)
{
	// A view outside a window uses the display's factor, so text can be measured before the view
	// is attached. At a scale of 1.5, size 12 is measured at 18, and a width of 60 device pixels
	// is answered as 40.
	return window != nullptr ? window->bekit_Scale() : bekit::DisplayScale::Factor();
}

float BView::StringWidth(const char* text) const
{
	float scale = ScaleOf(fWindow);
	return bekit::TextRenderer::Get().StringWidth(text, fFontSize * scale) / scale;
}

void BView::GetFontHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	float scale = ScaleOf(fWindow);
	bekit::TextRenderer::Get().GetHeight(fFontSize * scale, &height->ascent, &height->descent,
		&height->leading);
	height->ascent /= scale;
	height->descent /= scale;
	height->leading /= scale;
}

rgb_color BView::PatternColor(pattern p) const
{
	// Patterns are reduced to one flat colour: low, the average of high and low (0 and 255 give
	// 127), or high for any other pattern.
	if (std::memcmp(p.data, B_SOLID_LOW.data, 8) == 0)
		return fLowColor;
	if (std::memcmp(p.data, B_MIXED_COLORS.data, 8) == 0) {
		return make_color(uint8((fHighColor.red + fLowColor.red) / 2),
			uint8((fHighColor.green + fLowColor.green) / 2),
			uint8((fHighColor.blue + fLowColor.blue) / 2));
	}
	return fHighColor;
}

void BView::FillRect(BRect rect, pattern p)
{
	// fCanvas is set only while DrawTree runs Draw, so a drawing call made at any other time
	// paints nothing.
	BEKIT_ASSERT(fCanvas == nullptr || CallerMayTouch(fWindow));
	if (fCanvas != nullptr)
		fCanvas->FillRect(rect, PatternColor(p));
}

void BView::StrokeRect(BRect rect, pattern p)
{
	BEKIT_ASSERT(fCanvas == nullptr || CallerMayTouch(fWindow));
	if (fCanvas != nullptr)
		fCanvas->StrokeRect(rect, PatternColor(p));
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
	BEKIT_ASSERT(fCanvas == nullptr || CallerMayTouch(fWindow));
	if (fCanvas != nullptr)
		fCanvas->StrokeLine(start, end, PatternColor(p));
	// The pen moves even without a canvas, so a chain of StrokeLine(end) calls keeps its position.
	fPen = end;
}

void BView::StrokeLine(BPoint end, pattern p)
{
	StrokeLine(fPen, end, p);
}

void BView::FillTriangle(BPoint a, BPoint b, BPoint c, pattern p)
{
	BEKIT_ASSERT(fCanvas == nullptr || CallerMayTouch(fWindow));
	if (fCanvas != nullptr)
		fCanvas->FillTriangle(a, b, c, PatternColor(p));
}

void BView::FillEllipse(BRect rect, pattern p)
{
	BEKIT_ASSERT(fCanvas == nullptr || CallerMayTouch(fWindow));
	if (fCanvas != nullptr)
		fCanvas->FillEllipse(rect, PatternColor(p));
}

void BView::StrokeEllipse(BRect rect, pattern p)
{
	BEKIT_ASSERT(fCanvas == nullptr || CallerMayTouch(fWindow));
	if (fCanvas != nullptr)
		fCanvas->StrokeEllipse(rect, PatternColor(p));
}

void BView::DrawString(const char* text, BPoint where)
{
	fPen = where;
	DrawString(text);
}

void BView::DrawString(const char* text)
{
	BEKIT_ASSERT(fCanvas == nullptr || CallerMayTouch(fWindow));
	if (text == nullptr || *text == '\0')
		return;
	bekit::TextRenderer& renderer = bekit::TextRenderer::Get();
	float scale = ScaleOf(fWindow);
	if (fCanvas != nullptr) {
		// A string that would run past the view's right edge ends in an ellipsis there rather
		// than in half a letter.
		float room = (Bounds().right + 1 - fPen.x) * scale;
		// Room is cut off at 0 because Render takes a negative width as no limit. With a right
		// edge of 99 and the pen at 60, the room is 40 logical pixels.
		auto image = renderer.Render(text, fFontSize * scale, fHighColor, std::max(0.0f, room));
		if (image) {
			fCanvas->DrawText(fPen.x, fPen.y, *image);
			fPen.x += image->advance / scale;
			return;
		}
	}
	// Without a canvas the pen still advances by the measured width, here without the cut at the
	// right edge.
	fPen.x += renderer.StringWidth(text, fFontSize * scale) / scale;
}

void BView::Invalidate(BRect rect)
{
	BEKIT_ASSERT(CallerMayTouch(fWindow));
	if (fWindow == nullptr || fHidden)
		return;
	BRect visible = VisibleInWindow();
	// A part scrolled out of an ancestor gives an invalid rectangle, and the window is not
	// bothered.
	BRect r = ConvertToWindow(rect) & visible;
	if (r.IsValid())
		fWindow->ViewInvalidated(r, {});
}

void BView::Invalidate()
{
	Invalidate(Bounds());
}

BRect BView::VisibleInWindow() const
{
	BRect r = ConvertToWindow(Bounds());
	for (const BView* v = fParent; v != nullptr; v = v->fParent)
		r = r & v->ConvertToWindow(v->Bounds());
	return r;
}

void BView::MakeFocus(bool focus)
{
	if (fWindow != nullptr)
		fWindow->ViewFocused(this, focus, {});
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

void BView::Hide()
{
	BEKIT_ASSERT(CallerMayTouch(fWindow));
	if (fHidden)
		return;
	// Must come before fHidden is set, since Invalidate does nothing for a hidden view. Show
	// clears the flag first for the same reason.
	Invalidate();
	fHidden = true;
	if (fWindow != nullptr && IsFocus())
		MakeFocus(false);
}

void BView::Show()
{
	BEKIT_ASSERT(CallerMayTouch(fWindow));
	if (!fHidden)
		return;
	fHidden = false;
	Invalidate();
}

bool BView::IsHidden() const
{
	for (const BView* v = this; v != nullptr; v = v->fParent) {
		if (v->fHidden)
			return true;
	}
	return false;
}

BScrollBar* BView::ScrollBar(orientation posture) const
{
	return posture == B_VERTICAL ? fVerticalBar : fHorizontalBar;
}

void BView::SetScrollBar(BScrollBar* bar, orientation posture, bekit::Badge<BScrollBar>)
{
	if (posture == B_VERTICAL)
		fVerticalBar = bar;
	else
		fHorizontalBar = bar;
}

void BView::Draw(BRect)
{}

void BView::MouseDown(BPoint)
{}

void BView::MouseUp(BPoint)
{}

void BView::MouseMoved(BPoint, uint32, const BMessage*)
{}

void BView::KeyDown(const char* bytes, int32 numBytes)
{
	// Unhandled keys go up the chain, so a parent (or the window) may act on them.
	if (fParent != nullptr)
		fParent->KeyDown(bytes, numBytes);
}

void BView::KeyUp(const char*, int32)
{}

void BView::FrameResized(float, float)
{}

void BView::FrameMoved(BPoint)
{}

void BView::AttachedToWindow()
{}

void BView::AllAttached()
{}

void BView::DetachedFromWindow()
{}

void BView::WindowActivated(bool)
{}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

// fWindow and the next handler are set before the hooks, so AttachedToWindow can use both. It runs
// for a parent before its children, AllAttached after them. fParent must already be set, or the
// view would hand its messages straight to the window.
void BView::Attach(BWindow* window)
{
	fWindow = window;
	if (window != nullptr) {
		window->AddHandler(this);
		// What a view does not handle goes on to its parent, and from the top to the window.
		SetNextHandler(
			fParent != nullptr ? static_cast<BHandler*>(fParent) : static_cast<BHandler*>(window));
	}
	AttachedToWindow();
	for (BView* child : fChildren)
		child->Attach(window);
	AllAttached();
}

void BView::Detach()
{
	// Children leave first, and each hook runs while fWindow is still valid. A view already
	// detached stops at the null check.
	for (BView* child : fChildren)
		child->Detach();
	if (fWindow == nullptr)
		return;
	DetachedFromWindow();
	fWindow->ViewRemoved(this, {});
	fWindow->RemoveHandler(this);
	SetNextHandler(nullptr);
	fWindow = nullptr;
}

void BView::DrawTree(bekit::Canvas& canvas, const bekit::PixelRect& damage, BPoint offset)
{
	if (fHidden)
		return;
	// offset: where this view's frame top-left lies in the window.
	BRect inWindow(offset.x, offset.y, offset.x + fFrame.Width(), offset.y + fFrame.Height());
	bekit::PixelRect saved = canvas.Clip();
	canvas.SetOrigin(0, 0);
	// The clip only ever narrows on the way down: own frame, parent's clip and damage. An empty
	// result skips the whole subtree.
	bekit::PixelRect mine = canvas.ToPixels(inWindow).Intersect(saved).Intersect(damage);
	if (mine.IsEmpty())
		return;
	canvas.SetClip(mine);
	canvas.SetOrigin(offset.x - fOrigin.x, offset.y - fOrigin.y);
	// Turns the damage from window into view coordinates. With offset (10, 10) and origin (0, 30),
	// window point (10, 10) becomes (0, 30). A transparent view skips the fill and keeps what lies
	// beneath.
	BRect update = canvas.ToLogical(mine).OffsetByCopy(fOrigin.x - offset.x, fOrigin.y - offset.y);
	if (fViewColor != B_TRANSPARENT_COLOR)
		canvas.FillRect(update, make_color(fViewColor.red, fViewColor.green, fViewColor.blue));
	fCanvas = &canvas;
	fPen = BPoint(0, 0);
	Draw(update);
	fCanvas = nullptr;
	for (BView* child : fChildren) {
		BPoint childOffset(offset.x - fOrigin.x + child->fFrame.left,
			offset.y - fOrigin.y + child->fFrame.top);
		child->DrawTree(canvas, mine, childOffset);
		canvas.SetClip(mine);
	}
	canvas.SetClip(saved);
	canvas.SetOrigin(0, 0);
}

BView* BView::ViewAt(BPoint where)
{
	if (fHidden)
		return nullptr;
	// `where` is in this view's own coordinates. Children are tried last to first, since the last
	// is painted on top. With no child hit the answer is this view, without a check of its own
	// bounds.
	for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) {
		BView* child = *it;
		if (!child->fHidden && child->fFrame.Contains(where)) {
			if (BView* hit = child->ViewAt(child->ConvertFromParent(where)))
				return hit;
		}
	}
	return this;
}

void BView::CollectNavigable(std::vector<BView*>& views)
{
	// A hidden view takes its whole subtree out of the focus order, which is otherwise the order
	// of the tree, parents first.
	if (fHidden)
		return;
	if ((fFlags & B_NAVIGABLE) && AcceptsFocus({}))
		views.push_back(this);
	for (BView* child : fChildren)
		child->CollectNavigable(views);
}

bool BView::AcceptsFocus(bekit::Badge<BView>) const
{
	return true;
}

void BView::WheelScrolled(float dy)
{
	// The nearest view with a vertical bar takes the wheel, three small steps per unit: a step of
	// 16 and dy of 1 scroll 48.
	for (BView* v = this; v != nullptr; v = v->Parent()) {
		if (BScrollBar* bar = v->ScrollBar(B_VERTICAL)) {
			float small = 0, large = 0;
			bar->GetSteps(&small, &large);
			bar->SetValue(bar->Value() + dy * small * 3);
			return;
		}
	}
}
