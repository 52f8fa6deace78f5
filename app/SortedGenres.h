// The built-in table of candidate genre names, read by the table-driven discovery.
#pragma once

#include <SupportDefs.h>

// Number of entries; readers use the count, there is no end marker.
constexpr int32 kSortedGenreCount = 148;

// Byte-ordered, except that "Instrumental Pop" and "Instrumental Rock" come before
// "Instrumental": the order of this table is the order of the window's check boxes.
extern const char* const sorted_genres[kSortedGenreCount];
