// BCheckBox: a box with a label; a click toggles its value between 0 and 1, then invokes.
#pragma once

#include <Control.h>

class BCheckBox : public BControl {
public:
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BCheckBox();

	virtual void Draw(BRect updateRect) override;
	virtual void KeyDown(const char* bytes, int32 numBytes) override;

private:
	virtual void Clicked(bekit::Badge<BControl>) override;
	void Toggle();
};
