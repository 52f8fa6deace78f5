// BScrollBar: arrows at both ends, a track and a thumb. Its value scrolls its target.
// Out-of-range values are clamped; a range whose maximum lies below its minimum, or a
// proportion above 1 or not a number, shows the whole target with no thumb to drag.
#pragma once

#include <View.h>

namespace bekit {
template <typename T> class Badge;
struct KitInspector;
}  // namespace bekit

class BScrollBar : public BView {
public:
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
		orientation direction);
	virtual ~BScrollBar();

	void SetValue(float value);
	float Value() const { return fValue; }
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	void SetProportion(float proportion);
	float Proportion() const { return fProportion; }
	void SetSteps(float smallStep, float largeStep);
	void GetSteps(float* smallStep, float* largeStep) const;
	void SetTarget(BView* target);
	BView* Target() const { return fTarget; }
	orientation Orientation() const { return fOrientation; }

	virtual void ValueChanged(float newValue);

	virtual void Draw(BRect updateRect) override;
	virtual void MouseDown(BPoint where) override;
	virtual void MouseUp(BPoint where) override;
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	virtual void DetachedFromWindow() override;

	// Kit-internal: the target is being deleted.
	void ForgetTarget(bekit::Badge<BView>);

private:
	friend struct bekit::KitInspector;

	// Whether there is a thumb to drag, and where it is (bar coordinates).
	bool HasThumb() const;
	BRect ThumbFrame() const;
	BRect TrackFrame() const;
	float Clamped(float value) const;
	float ArrowLength() const;
	void ApplyValue(float value);

	BView* fTarget;
	orientation fOrientation;
	float fMin;
	float fMax;
	float fValue;
	float fProportion;
	float fSmallStep;
	float fLargeStep;
	enum { kNone, kDecrement, kIncrement, kPageUp, kPageDown, kThumb } fPressed;
	float fDragOffset;
};
