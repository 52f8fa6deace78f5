// BButton: a bevelled push button; press and release inside invokes it. The window's
// default button wears a ring and is pressed by Enter.
#pragma once

#include <Control.h>

class BButton : public BControl {
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BButton();

	virtual void MakeDefault(bool flag);
	bool IsDefault() const { return fIsDefault; }

	virtual void Draw(BRect updateRect) override;
	virtual void KeyDown(const char* bytes, int32 numBytes) override;
	virtual void AttachedToWindow() override;
	virtual void DetachedFromWindow() override;
	virtual status_t Invoke(BMessage* message = nullptr) override;

private:
	bool fIsDefault;
};
