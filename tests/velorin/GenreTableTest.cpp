// The built-in genre table and the genre term.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "GenreTerm.h"
#include "SortedGenres.h"

TEST(GenreTable, HoldsTheNamesInStoredOrder)
{
	// Fatal on mismatch, because the fixed positions below index the table up to 147.
	ASSERT_EQ(148, kSortedGenreCount);
	// Positions that an ordinary or a case-insensitive sort would move, and names whose
	// spelling is easy to "correct".
	// Laid out by hand as a table.
	// clang-format off
	const struct {
		int index;
		const char* name;
	} kFixed[] = {
		{0, "A Cappella"}, {5, "Alt. Rock"}, {17, "Blues"}, {18, "Booty Bass"}, {19, "BritPop"},
		{25, "Christian Gangsta"}, {43, "Drum & Bass"}, {44, "Drum Solo"}, {49, "Euro-House"},
		{51, "Eurodance"}, {69, "Hip-Hop"}, {74, "Instrumental Pop"}, {75, "Instrumental Rock"},
		{76, "Instrumental"}, {77, "JPop"}, {78, "Jazz"}, {79, "Jazz+Funk"}, {89, "Negerpunk"},
		{110, "R&B"}, {117, "Rock"}, {118, "Rock & Roll"}, {142, "Top 40"}, {147, "Vocal"},
	};
	// clang-format on
	for (const auto& f : kFixed)
		EXPECT_STREQ(f.name, sorted_genres[f.index]) << "index " << f.index;

	std::set<std::string> seen;
	for (int i = 0; i < kSortedGenreCount; i++) {
		const char* name = sorted_genres[i];
		// Must stop the test here, since strlen cannot take a null pointer.
		ASSERT_NE(nullptr, name) << i;
		size_t length = strlen(name);
		EXPECT_GE(length, 3u) << name;
		EXPECT_LE(length, 22u) << name;
		// The loop ends at the NUL, so strchr is not asked for it; strchr would find the
		// terminator and accept it.
		for (const char* c = name; *c; c++)
			EXPECT_TRUE(isalnum((unsigned char)*c) || strchr(" &+-.", *c) != nullptr) << name;
		EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
		// Ascending by byte value, with "Instrumental" placed after its two longer forms.
		if (i > 0 && i != 76 && i != 77) {
			EXPECT_LT(strcmp(sorted_genres[i - 1], name), 0) << name;
		}
	}
	// The loop skips 76 because "Instrumental" sorts before "Instrumental Rock" at 75. These two
	// checks place it between its neighbours 73 and 77 instead.
	EXPECT_LT(strcmp(sorted_genres[73], sorted_genres[76]), 0);
	EXPECT_LT(strcmp(sorted_genres[76], sorted_genres[77]), 0);
}

TEST(GenreTerm, EscapesOnlyWhatTheQueryLanguageTreatsSpecially)
{
	// In the literals "\\" is a single backslash, so a?b[c] becomes a\?b\[c\] in the term. Quotes
	// of both kinds, the backslash and the pattern characters get one; "&" and spaces stay as they
	// are, and an empty genre still yields a complete term.
	const struct {
		const char* genre;
		const char* term;
	} kCases[] = {
		{"Rock", "('Audio:Genre'='Rock')"},
		{"Drum & Bass", "('Audio:Genre'='Drum & Bass')"},
		{"R&B", "('Audio:Genre'='R&B')"},
		{"Rock'n'Roll", "('Audio:Genre'='Rock\\'n\\'Roll')"},
		{"*", "('Audio:Genre'='\\*')"},
		{"a?b[c]", "('Audio:Genre'='a\\?b\\[c\\]')"},
		{"say \"hi\"", "('Audio:Genre'='say \\\"hi\\\"')"},
		{"back\\slash", "('Audio:Genre'='back\\\\slash')"},
		{"", "('Audio:Genre'='')"},
	};
	for (const auto& c : kCases)
		EXPECT_STREQ(c.term, GenreTerm::For(c.genre).String()) << c.genre;

	// AppendTo adds to the text already there and writes no separator, so the caller puts "||"
	// between terms.
	BString joined;
	GenreTerm::AppendTo(joined, "Rock");
	joined << "||";
	GenreTerm::AppendTo(joined, "Blues");
	EXPECT_STREQ("('Audio:Genre'='Rock')||('Audio:Genre'='Blues')", joined.String());
	// 22 characters for the Rock term, 2 for "||" and 23 for the Blues term.
	EXPECT_EQ(47, joined.Length());
}
