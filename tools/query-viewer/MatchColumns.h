// The columns of a query window: what each shows of a match, where it stands at a given
// width, and how matches sort by it. The header and the rows both place their cells from
// their own width, so they line up without sharing state.
#pragma once

#include <string>

#include <SupportDefs.h>

#include "SavedQuery.h"

class BView;

namespace match_columns {

enum Column : int32 { kName, kTitle, kArtist, kAlbum, kLength, kFolder, kCount };

const char* Title(Column column);
// The cell's text: the file's name or folder, a tag, a length as M:SS.
std::string Text(const SavedQuery::Match& match, Column column);
// The cell's left and right edge within a row `width` wide.
void Edges(Column column, float width, float* left, float* right);
// The column under `x` in a row `width` wide.
Column At(float x, float width);
// Ascending order by `column`; matches without the value come last, ties go by path. The
// comparison does not depend on the locale.
bool Before(const SavedQuery::Match& a, const SavedQuery::Match& b, Column column);
// `text` cut to fit `width` in `view`'s font, ending in "…" when cut.
std::string Fit(const BView* view, const std::string& text, float width);

}  // namespace match_columns
