/*
 * Turns a match into cell texts, places the cells across a row and orders matches, working from
 * its arguments and constant tables with no state kept between calls. Edges is the one place that
 * computes positions; At finds a column by asking it, so the two agree at any width. Before
 * compares the strings Text yields, in lower case, except for lengths, which it compares as
 * numbers. The tables and loops rely on the order of the Column values.
 */
#include "MatchColumns.h"

#include <View.h>

#include <vector>

namespace match_columns {

namespace {

// Share of the row's width per column, in column order; the length keeps a fixed width.
const float kShare[kCount] = {0.24f, 0.20f, 0.15f, 0.15f, 0.0f, 0.26f};
const float kLengthWidth = 56;

std::string Folded(const std::string& text)
{
	std::string out = text;
	for (char& c : out) {
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	}
	return out;
}

size_t LastSlash(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? 0 : slash;
}

}  // namespace

const char* Title(Column column)
{
	static const char* const titles[kCount] = {"Name", "Title", "Artist", "Album", "Length",
		"Folder"};
	return titles[column];
}

std::string Text(const SavedQuery::Match& match, Column column)
{
	switch (column) {
		case kName: return match.path.substr(match.path.rfind('/') + 1);
		case kTitle: return match.title;
		case kArtist: return match.artist;
		case kAlbum: return match.album;
		case kLength: {
			if (match.length < 0)
				return "";
			// Seconds get two digits: 245 gives 4:05.
			std::string seconds = std::to_string(match.length % 60);
			return std::to_string(match.length / 60) + ":" + (seconds.size() < 2 ? "0" : "")
				+ seconds;
		}
		case kFolder: {
			size_t slash = LastSlash(match.path);
			return slash == 0 ? "/" : match.path.substr(0, slash);
		}
		default: return "";
	}
}

void Edges(Column column, float width, float* left, float* right)
{
	// At width 556 the shared columns divide 500: the title runs from 120 to 220, the length from
	// 370 to 426. The folder ends at the width itself, so rounding leaves no gap at the right.
	float shared = width > kLengthWidth ? width - kLengthWidth : 0;
	float x = 0;
	for (int32 c = 0; c < column; c++)
		x += c == kLength ? kLengthWidth : shared * kShare[c];
	*left = x;
	*right = column == kFolder ? width
							   : x + (column == kLength ? kLengthWidth : shared * kShare[column]);
}

Column At(float x, float width)
{
	for (int32 c = 0; c < kCount; c++) {
		float left, right;
		Edges(Column(c), width, &left, &right);
		if (x < right)
			return Column(c);
	}
	return kFolder;
}

bool Before(const SavedQuery::Match& a, const SavedQuery::Match& b, Column column)
{
	if (column == kLength) {
		// Exactly one length is unknown, and the known one goes first; two unknown lengths are
		// equal and fall through to the path.
		if ((a.length < 0) != (b.length < 0))
			return b.length < 0;
		if (a.length != b.length)
			return a.length < b.length;
	} else {
		std::string x = Folded(Text(a, column)), y = Folded(Text(b, column));
		if (x.empty() != y.empty())
			return y.empty();
		if (x != y)
			return x < y;
	}
	return a.path < b.path;
}

std::string Fit(const BView* view, const std::string& text, float width)
{
	if (view->StringWidth(text.c_str()) <= width)
		return text;
	// The longest start of whole characters that fits with the ellipsis, found by halving:
	// a long path measured one character shorter at a time cost a layout per character.
	std::vector<size_t> ends;
	for (size_t i = 1; i <= text.size(); i++) {
		if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
			ends.push_back(i);
	}
	size_t low = 0, high = ends.size();  // ends[k - 1] fits for every k <= low
	while (low < high) {
		// Rounding up keeps mid at 1 or more, so ends[mid - 1] exists, and lets low = mid advance:
		// low 2 and high 3 try 3.
		size_t mid = (low + high + 1) / 2;
		std::string cut = text.substr(0, ends[mid - 1]);
		if (view->StringWidth((cut + "\u2026").c_str()) <= width)
			low = mid;
		else
			high = mid - 1;
	}
	if (low == 0)
		return view->StringWidth("\u2026") <= width ? "\u2026" : "";
	return text.substr(0, ends[low - 1]) + "\u2026";
}

}  // namespace match_columns
