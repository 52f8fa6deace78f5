// BScrollView: a border around a target view, with a scroll bar beside it and/or below it
// that scrolls the target.
#pragma once

#include <View.h>

class BScrollBar;

class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = 0, bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);
	virtual ~BScrollView();

	BScrollBar* ScrollBar(orientation posture) const;
	BView* Target() const { return fTarget; }
	border_style Border() const { return fBorder; }

	virtual void Draw(BRect updateRect) override;
	virtual void FrameResized(float width, float height) override;

private:
	static float BorderSize(border_style border);
	static BRect FrameFor(BView* target, bool horizontal, bool vertical, border_style border);

	BView* fTarget;
	BScrollBar* fHorizontal;
	BScrollBar* fVertical;
	border_style fBorder;
};
