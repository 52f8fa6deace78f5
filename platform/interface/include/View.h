// BView: a rectangle of a window that draws itself and handles input. Views nest; a view's
// frame is in its parent's coordinates, its bounds in its own (shifted by scrolling). Every
// hook runs on the window's thread. Changing a view (its children, place, size, visibility,
// what needs redrawing) and drawing need its window locked by the calling thread (as it is
// on the window's thread), or the window not yet shown; debug and sanitizer builds assert
// it.
#pragma once

#include <Handler.h>
#include <InterfaceDefs.h>

#include <string>
#include <vector>

class BMessage;
class BScrollBar;
class BWindow;

namespace bekit {
template <typename T> class Badge;
class Canvas;
struct KitInspector;
struct PixelRect;
class PopupHost;
}  // namespace bekit

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	// Deletes the children.
	virtual ~BView();

	// --- hierarchy
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const { return int32(fChildren.size()); }
	BView* ChildAt(int32 index) const;
	BView* Parent() const { return fParent; }
	BWindow* Window() const { return fWindow; }
	// Depth-first, this view included.
	BView* FindView(const char* name) const;

	// --- geometry
	BRect Frame() const { return fFrame; }
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy) { MoveTo(fFrame.left + dx, fFrame.top + dy); }
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh) { ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh); }
	virtual void ScrollTo(BPoint where);
	void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
	void ScrollBy(float dx, float dy) { ScrollTo(fOrigin.x + dx, fOrigin.y + dy); }
	uint32 ResizingMode() const { return fResizingMode; }
	void SetResizingMode(uint32 mode) { fResizingMode = mode; }
	uint32 Flags() const { return fFlags; }
	void SetFlags(uint32 flags) { fFlags = flags; }

	BPoint ConvertToParent(BPoint p) const;
	BRect ConvertToParent(BRect r) const;
	BPoint ConvertFromParent(BPoint p) const;
	BRect ConvertFromParent(BRect r) const;
	BPoint ConvertToWindow(BPoint p) const;
	BRect ConvertToWindow(BRect r) const;
	BPoint ConvertFromWindow(BPoint p) const;
	BRect ConvertFromWindow(BRect r) const;
	BPoint ConvertToScreen(BPoint p) const;
	BRect ConvertToScreen(BRect r) const;

	// --- look
	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetViewColor(make_color(r, g, b, a));
	}
	rgb_color ViewColor() const { return fViewColor; }
	void SetHighColor(rgb_color color) { fHighColor = color; }
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		fHighColor = make_color(r, g, b, a);
	}
	rgb_color HighColor() const { return fHighColor; }
	void SetLowColor(rgb_color color) { fLowColor = color; }
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		fLowColor = make_color(r, g, b, a);
	}
	rgb_color LowColor() const { return fLowColor; }
	void SetFontSize(float size);
	float FontSize() const { return fFontSize; }
	float StringWidth(const char* text) const;
	void GetFontHeight(font_height* height) const;

	// --- drawing: only from Draw (or a hook on the window's thread between draws)
	void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
	void StrokeLine(BPoint end, pattern p = B_SOLID_HIGH);
	void FillTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
	void FillEllipse(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, pattern p = B_SOLID_HIGH);
	void MovePenTo(BPoint where) { fPen = where; }
	void MovePenTo(float x, float y) { fPen = BPoint(x, y); }
	BPoint PenLocation() const { return fPen; }
	// Draws with its baseline at `where` (or the pen) and moves the pen past the text.
	void DrawString(const char* text, BPoint where);
	void DrawString(const char* text);

	void Invalidate(BRect rect);
	void Invalidate();

	// --- state
	virtual void MakeFocus(bool focus = true);
	bool IsFocus() const;
	void Hide();
	void Show();
	bool IsHidden() const;
	// The scroll bar a scroll view attached to this view as its target.
	BScrollBar* ScrollBar(orientation posture) const;

	// --- hooks
	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void FrameResized(float width, float height);
	virtual void FrameMoved(BPoint parentWhere);
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void WindowActivated(bool active);
	virtual void MessageReceived(BMessage* message) override;

	// --- kit-internal entry point: only the scroll bar that targets this view calls it
	void SetScrollBar(BScrollBar* bar, orientation posture, bekit::Badge<BScrollBar>);

private:
	// The window hosts the tree and the pop-up host draws one: they walk it through these.
	friend class BWindow;
	friend class bekit::PopupHost;
	friend struct bekit::KitInspector;

	void Attach(BWindow* window);
	void Detach();
	void DrawTree(bekit::Canvas& canvas, const bekit::PixelRect& damage, BPoint windowOffset);
	// The deepest shown view under `where` (this view's coordinates), or nullptr.
	BView* ViewAt(BPoint where);
	void ParentResized(float dw, float dh);
	// Views that take focus, depth-first.
	void CollectNavigable(std::vector<BView*>& views);
	virtual bool AcceptsFocus(bekit::Badge<BView>) const;
	// A wheel turned over this view: the nearest vertical scroll bar, here or above, moves.
	void WheelScrolled(float dy);
	// Bounds in window coordinates, clipped by every ancestor.
	BRect VisibleInWindow() const;
	void SetSize(float width, float height);
	void Paint(BRect r, pattern p, int kind);
	rgb_color PatternColor(pattern p) const;

	BRect fFrame;
	BPoint fOrigin;
	uint32 fResizingMode;
	uint32 fFlags;
	BView* fParent;
	BWindow* fWindow;
	std::vector<BView*> fChildren;
	rgb_color fViewColor;
	rgb_color fHighColor;
	rgb_color fLowColor;
	float fFontSize;
	BPoint fPen;
	bool fHidden;
	BScrollBar* fHorizontalBar;
	BScrollBar* fVerticalBar;
	bekit::Canvas* fCanvas;
};
