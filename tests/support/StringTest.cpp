/*
 * Checks BString against literal expected results. The editing cases run from one table: each
 * starts with a fresh string, applies its lambda, then compares both text and length, so a stale
 * length is caught too. Searches answer an offset, or B_ERROR when nothing matches.
 */
#include <String.h>

#include <gtest/gtest.h>

#include <functional>

TEST(StringTest, EditingOperations)
{
	struct Case {
		const char* start;
		std::function<void(BString&)> edit;
		const char* expected;
	};
	// Streamed numbers are appended as text, so int64(1) followed by 40 reads 140. Replaced text
	// is not searched again, which is why "aaa" with a turned into aa ends at six letters.
	const Case cases[] = {
		{"Rock",
			[](BString& s) {
				s << " & "
				  << "Roll";
			},
			"Rock & Roll"},
		{"n=", [](BString& s) { s << int32(-42) << ' ' << uint32(7) << ' ' << int64(1) << 40; },
			"n=-42 7 140"},
		{"",
			[](BString& s) {
				s += "abc";
				s += 'd';
				// The length limits what is taken: "ef" out of "efgh".
				s.Append("efgh", 2);
			},
			"abcdef"},
		{"a.b.c", [](BString& s) { s.ReplaceAll(".", "::"); }, "a::b::c"},
		{"aaa", [](BString& s) { s.ReplaceAll("a", "aa"); }, "aaaaaa"},
		{"x-y-z", [](BString& s) { s.ReplaceFirst("-", "+"); }, "x+y-z"},
		{"x-y-z", [](BString& s) { s.ReplaceLast("-", "+"); }, "x-y+z"},
		{"it's \"q\"", [](BString& s) { s.CharacterEscape("\"'\\", '\\'); }, "it\\'s \\\"q\\\""},
		{"a\\\"b", [](BString& s) { s.CharacterDeescape('\\'); }, "a\"b"},
		{"Hello", [](BString& s) { s.Truncate(3); }, "Hel"},
		{"Hello", [](BString& s) { s.Truncate(10); }, "Hello"},
		{"MiXeD 123", [](BString& s) { s.ToLower(); }, "mixed 123"},
		{"MiXeD", [](BString& s) { s.ToUpper(); }, "MIXED"},
		{"  pad \t", [](BString& s) { s.Trim(); }, "pad"},
		{"abcdef", [](BString& s) { s.Remove(1, 2); }, "adef"},
		{"bc",
			[](BString& s) {
				s.Prepend("a");
				// The index counts after the Prepend, so X lands behind the new a.
				s.Insert("X", 1);
			},
			"aXbc"},
		{"one two one", [](BString& s) { s.RemoveAll("one"); }, " two "},
		{"abc", [](BString& s) { s.SetTo("xyz", 2); }, "xy"},
	};
	for (const Case& c : cases) {
		BString s(c.start);
		c.edit(s);
		EXPECT_STREQ(s.String(), c.expected) << "from \"" << c.start << "\"";
		EXPECT_EQ(s.Length(), int32(strlen(c.expected)));
	}
}

TEST(StringTest, SearchingAndComparing)
{
	BString s("abcabc");
	EXPECT_EQ(s.FindFirst("bc"), 1);
	// Starting at offset 2 passes over the match at 1.
	EXPECT_EQ(s.FindFirst("bc", 2), 4);
	EXPECT_EQ(s.FindFirst("zz"), B_ERROR);
	EXPECT_EQ(s.FindFirst('c'), 2);
	EXPECT_EQ(s.FindLast("bc"), 4);
	EXPECT_EQ(s.FindLast('a'), 3);
	EXPECT_EQ(s.IFindFirst("CA"), 2);

	EXPECT_TRUE(BString("a") < BString("b"));
	EXPECT_TRUE(BString("abc") == "abc");
	EXPECT_TRUE(BString("abc") != "abd");
	EXPECT_EQ(BString("abc").Compare("abd"), -1);
	EXPECT_EQ(BString("ABC").ICompare("abc"), 0);
	EXPECT_STREQ((BString("x") + "y" + BString("z")).String(), "xyz");

	// A null pointer makes an empty string, and String() still answers readable text.
	BString empty(nullptr);
	EXPECT_STREQ(empty.String(), "");
	EXPECT_TRUE(empty.IsEmpty());
}

TEST(StringTest, LockBufferWritesInPlace)
{
	BString s;
	// The text needs 7 of the requested bytes with its NUL. UnlockBuffer gets no length, so the
	// string has to find the new one, 6, from the terminator.
	char* buffer = s.LockBuffer(16);
	strcpy(buffer, "direct");
	s.UnlockBuffer();
	EXPECT_STREQ(s.String(), "direct");
	EXPECT_EQ(s.Length(), 6);
}
