// BStringView: a line of text.
#pragma once

#include <View.h>

#include <string>

// Holds the string and its alignment as its own state for the Draw override; the pointer from
// Text() lasts only until the string changes or the view goes.
class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	virtual ~BStringView();

	void SetText(const char* text);
	const char* Text() const { return fText.c_str(); }
	void SetAlignment(alignment flag);
	alignment Alignment() const { return fAlignment; }

	virtual void Draw(BRect updateRect) override;

private:
	std::string fText;
	alignment fAlignment;
};
