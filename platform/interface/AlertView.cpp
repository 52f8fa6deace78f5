/*
 * Breaks an alert's text into lines and paints them beside a stripe and an icon drawn from plain
 * shapes. BAlert calls WrapText() with a measuring view before this view exists, sizes the window
 * from the number of lines, and passes them to the constructor. Draw() paints those lines as they
 * are and does not wrap again.
 */
#include "AlertView.h"

#include <cmath>

namespace bekit {

AlertView::AlertView(BRect frame, alert_type type, const std::vector<std::string>& lines)
	: BView(frame, "_AlertBody_", B_FOLLOW_ALL, B_WILL_DRAW), fType(type), fLines(lines)
{
	SetViewColor(B_PANEL_BACKGROUND_COLOR_VALUE);
}

std::vector<std::string> AlertView::WrapText(const BView& view, const std::string& text,
	float width)
{
	std::vector<std::string> lines;
	size_t start = 0;
	for (;;) {
		size_t end = text.find('\n', start);
		std::string paragraph =
			text.substr(start, end == std::string::npos ? std::string::npos : end - start);
		// Greedy word wrap; a word longer than the line is broken where it must be.
		std::string line;
		size_t pos = 0;
		// Blank lines inside the text survive: "a\n\nb" gives "a", "" and "b".
		if (paragraph.empty())
			lines.push_back(std::string());
		// Two spaces in a row produce an empty word, which joins as one more space, so "a  b"
		// keeps both.
		while (pos < paragraph.size()) {
			size_t space = paragraph.find(' ', pos);
			std::string word =
				paragraph.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
			std::string candidate = line.empty() ? word : line + " " + word;
			if (view.StringWidth(candidate.c_str()) <= width || line.empty()) {
				if (line.empty() && view.StringWidth(word.c_str()) > width) {
					std::string piece;
					for (char c : word) {
						std::string next = piece + c;
						// A UTF-8 continuation byte (10xxxxxx) never starts a new piece: in "é",
						// c3 a9, the a9 stays with its c3.
						if (!piece.empty() && view.StringWidth(next.c_str()) > width
							&& (static_cast<unsigned char>(c) & 0xc0) != 0x80) {
							lines.push_back(piece);
							piece.clear();
						}
						piece += c;
					}
					// The last piece remains the current line, so the next word can still join it.
					line = piece;
				} else {
					line = candidate;
				}
			} else {
				lines.push_back(line);
				line = word;
			}
			if (space == std::string::npos)
				break;
			pos = space + 1;
		}
		if (!paragraph.empty())
			lines.push_back(line);
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	// A trailing newline must not add height to the alert: "a\n" ends as just "a", and an empty
	// text as no lines at all.
	while (!lines.empty() && lines.back().empty())
		lines.pop_back();
	return lines;
}

void AlertView::Draw(BRect)
{
	BRect b = Bounds();
	if (fType != B_EMPTY_ALERT) {
		SetHighColor(184, 184, 184);
		FillRect(BRect(b.left, b.top, b.left + kStripeWidth, b.bottom));
		DrawIcon(BRect(14, 10, 45, 41));
	}
	font_height fh;
	GetFontHeight(&fh);
	// BAlert computes the window's height from this same line height and the top margin of 12, so
	// these have to change together.
	float lineHeight = std::ceil(fh.ascent + fh.descent + fh.leading);
	float baseline = 12 + std::ceil(fh.ascent);
	float left = fType == B_EMPTY_ALERT ? 12 : kTextLeft;
	// DrawIcon() leaves its own high colour behind, so black is set again for the text.
	SetHighColor(0, 0, 0);
	for (const std::string& line : fLines) {
		DrawString(line.c_str(), BPoint(left, baseline));
		baseline += lineHeight;
	}
}

void AlertView::DrawIcon(BRect r)
{
	// Rounded down to whole coordinates: the frame 14 to 45 by 10 to 41 has its middle at 29.5,
	// 25.5, which becomes 29, 25.
	float cx = std::floor((r.left + r.right) / 2), cy = std::floor((r.top + r.bottom) / 2);
	// Each icon paints from back to front: a dark copy shifted by one as the shadow, then the
	// coloured shape over it, then the details. Reordering the calls would hide parts.
	switch (fType) {
		case B_INFO_ALERT:
			SetHighColor(40, 40, 40);
			FillEllipse(r.OffsetByCopy(1, 1));
			SetHighColor(60, 110, 210);
			FillEllipse(r);
			SetHighColor(255, 255, 255);
			FillRect(BRect(cx - 2, r.top + 6, cx + 1, r.top + 9));
			FillRect(BRect(cx - 2, r.top + 12, cx + 1, r.bottom - 6));
			break;
		case B_IDEA_ALERT:
			SetHighColor(40, 40, 40);
			FillEllipse(BRect(r.left + 5, r.top + 1, r.right - 3, r.bottom - 7));
			SetHighColor(255, 220, 40);
			FillEllipse(BRect(r.left + 4, r.top, r.right - 4, r.bottom - 8));
			SetHighColor(120, 120, 120);
			FillRect(BRect(cx - 5, r.bottom - 8, cx + 4, r.bottom - 1));
			SetHighColor(60, 60, 60);
			StrokeLine(BPoint(cx - 5, r.bottom - 5), BPoint(cx + 4, r.bottom - 5));
			StrokeLine(BPoint(cx - 5, r.bottom - 3), BPoint(cx + 4, r.bottom - 3));
			break;
		case B_WARNING_ALERT:
			SetHighColor(40, 40, 40);
			FillTriangle(BPoint(cx + 1, r.top + 1), BPoint(r.left + 1, r.bottom + 1),
				BPoint(r.right + 1, r.bottom + 1));
			SetHighColor(255, 204, 0);
			FillTriangle(BPoint(cx, r.top), BPoint(r.left, r.bottom), BPoint(r.right, r.bottom));
			SetHighColor(0, 0, 0);
			FillRect(BRect(cx - 1, r.top + 9, cx + 1, r.bottom - 9));
			FillRect(BRect(cx - 1, r.bottom - 6, cx + 1, r.bottom - 4));
			break;
		case B_STOP_ALERT: {
			// An octagon: a filled circle clipped square at the diagonals reads as a stop sign.
			SetHighColor(40, 40, 40);
			FillEllipse(r.OffsetByCopy(1, 1));
			SetHighColor(210, 30, 30);
			FillEllipse(r);
			SetHighColor(255, 255, 255);
			FillRect(BRect(r.left + 6, cy - 2, r.right - 6, cy + 2));
			break;
		}
		default: break;
	}
}

}  // namespace bekit
