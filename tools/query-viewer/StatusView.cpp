/*
 * Shows one text, wrapped to the view's current width. SetText stores the text and asks for a
 * redraw; Draw then wraps it afresh through Lines, so no line breaks are kept between calls.
 * DescribeAccessible hands out the same text unwrapped.
 */
#include "StatusView.h"

#include <AccessibleNode.h>

#include <cmath>

StatusView::StatusView(BRect frame, const char* name)
	: BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_FRAME_EVENTS)
{
	SetViewColor(216, 216, 216);
}

void StatusView::SetText(const std::string& text)
{
	fText = text;
	Invalidate();
}

float StatusView::LineHeight() const
{
	font_height fh;
	GetFontHeight(&fh);
	// Rounding up before adding the two-pixel gap keeps baselines a whole number of pixels apart:
	// 12.5 gives 15.
	return std::ceil(fh.ascent + fh.descent + fh.leading) + 2;
}

// With room for three equal-width characters, "ab cdefg" gives "ab", "cde", "fg"; a following word
// may still join "fg".
std::vector<std::string> StatusView::Lines(float width) const
{
	// Breaks at blanks; a word wider than the line (a long path) is broken where it must.
	std::vector<std::string> lines;
	std::string line;
	size_t at = 0;
	while (at < fText.size()) {
		size_t end = fText.find(' ', at);
		std::string word =
			fText.substr(at, end == std::string::npos ? std::string::npos : end - at);
		at = end == std::string::npos ? fText.size() : end + 1;
		std::string joined = line.empty() ? word : line + " " + word;
		if (StringWidth(joined.c_str()) <= width) {
			line = joined;
			continue;
		}
		if (!line.empty())
			lines.push_back(line);
		line.clear();
		// Each turn removes at least one byte, so the loop ends even at a tiny width.
		while (StringWidth(word.c_str()) > width && word.size() > 1) {
			size_t cut = word.size() - 1;
			while (cut > 1
				&& (StringWidth(word.substr(0, cut).c_str()) > width
					|| (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80))
				cut--;
			lines.push_back(word.substr(0, cut));
			word = word.substr(cut);
		}
		line = word;
	}
	if (!line.empty())
		lines.push_back(line);
	return lines;
}

void StatusView::Draw(BRect)
{
	BRect bounds = Bounds();
	font_height fh;
	GetFontHeight(&fh);
	float y = bounds.top + 3 + std::ceil(fh.ascent);
	SetHighColor(0, 0, 0);
	for (const std::string& line : Lines(bounds.Width() - 12)) {
		DrawString(line.c_str(), BPoint(bounds.left + 6, y));
		y += LineHeight();
	}
}

// The wrapping depends on the width, so the whole view is redrawn.
void StatusView::FrameResized(float, float)
{
	Invalidate();
}

void StatusView::DescribeAccessible(bekit::AccessibleNode& node) const
{
	node.role = bekit::AccessibleRole::kLabel;
	node.name = fText;
	node.states |= bekit::kStateEnabled;
}
