// The query window's status line below the list: what the query asks for and how many
// files matched, or what went wrong. Long text wraps onto further lines rather than being
// cut, so a failure is always read in full; LinesFor tells the window how tall to make it.
#pragma once

#include <string>
#include <vector>

#include <View.h>

#include <AccessibleContent.h>

class StatusView : public BView, public bekit::AccessibleContent {
public:
	StatusView(BRect frame, const char* name);

	void SetText(const std::string& text);
	const char* Text() const { return fText.c_str(); }
	// The lines `text` takes at `width` in this view's font.
	std::vector<std::string> Lines(float width) const;
	float LineHeight() const;

	void Draw(BRect updateRect) override;
	void FrameResized(float width, float height) override;
	// A label with the whole text.
	void DescribeAccessible(bekit::AccessibleNode& node) const override;

private:
	std::string fText;
};
