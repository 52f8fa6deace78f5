/*
 * Checks BMessage as a container in memory: typed values are added, found, replaced and removed by
 * name and index, then copied and printed. A name stands for one field of a single type, whose
 * values keep the order in which they were added. Much of the checking is on failure, where each
 * kind of miss has its own status and neither the message nor the caller's variable may change.
 * The tests build their own messages and share no state, so their order does not matter.
 */
#include <EntryRef.h>
#include <Errors.h>
#include <Message.h>
#include <String.h>

#include <gtest/gtest.h>

#include <string>

TEST(MessageTest, FieldsKeepNameOrderAndValueOrder)
{
	BMessage m('play');
	m.AddString("playerAppSig", "sig");
	m.AddString("genre", "Rock");
	m.AddInt32("count", 2);
	// Joins the field that "Rock" opened instead of starting a new one, so genre stays at index 1
	// with two values although count was added in between.
	m.AddString("genre", "Blues");
	m.AddBool("live", true);

	const char* names[] = {"playerAppSig", "genre", "count", "live"};
	const type_code types[] = {B_STRING_TYPE, B_STRING_TYPE, B_INT32_TYPE, B_BOOL_TYPE};
	const int32 counts[] = {1, 2, 1, 1};
	ASSERT_EQ(m.CountNames(B_ANY_TYPE), 4);
	for (int32 i = 0; i < 4; i++) {
		const char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(m.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
		EXPECT_STREQ(name, names[i]);
		EXPECT_EQ(type, types[i]);
		EXPECT_EQ(count, counts[i]);
	}
	EXPECT_EQ(m.CountNames(B_STRING_TYPE), 2);
	const char* name = nullptr;
	// With a type given, the index counts only the fields of that type: playerAppSig is string 0
	// and genre is string 1.
	ASSERT_EQ(m.GetInfo(B_STRING_TYPE, 1, &name, nullptr), B_OK);
	EXPECT_STREQ(name, "genre");
	EXPECT_EQ(m.GetInfo(B_STRING_TYPE, 2, &name, nullptr), B_BAD_INDEX);
	// A type that no field has gives B_BAD_TYPE, while string index 2 above is merely past the two
	// that exist and gives B_BAD_INDEX.
	EXPECT_EQ(m.GetInfo(B_RECT_TYPE, 0, &name, nullptr), B_BAD_TYPE);

	const char* genre = nullptr;
	ASSERT_EQ(m.FindString("genre", &genre), B_OK);
	EXPECT_STREQ(genre, "Rock");
	ASSERT_EQ(m.FindString("genre", 1, &genre), B_OK);
	EXPECT_STREQ(genre, "Blues");
	BString text;
	ASSERT_EQ(m.FindString("genre", 1, &text), B_OK);
	EXPECT_STREQ(text.String(), "Blues");
}

TEST(MessageTest, AnotherTypeCountsAsAbsentAndLeavesTheOutValueAlone)
{
	BMessage m;
	m.AddInt32("n", 7);
	m.AddString("s", "text");
	m.AddBool("b", true);

	// Wrong type, missing name, index past the end: each with its status, out-value kept.
	int32 i32 = -1;
	EXPECT_EQ(m.FindInt32("s", &i32), B_BAD_TYPE);
	EXPECT_EQ(m.FindInt32("missing", &i32), B_NAME_NOT_FOUND);
	EXPECT_EQ(m.FindInt32("n", 1, &i32), B_BAD_INDEX);
	// A negative index is out of range; it does not count from the end.
	EXPECT_EQ(m.FindInt32("n", -1, &i32), B_BAD_INDEX);
	// One check covers all four failed lookups, since none of them may replace the starting -1.
	EXPECT_EQ(i32, -1);
	const char* s = "untouched";
	EXPECT_EQ(m.FindString("n", &s), B_BAD_TYPE);
	EXPECT_STREQ(s, "untouched");
	bool b = false;
	EXPECT_EQ(m.FindBool("n", &b), B_BAD_TYPE);
	// The stored int32 is 7, so converting it to bool would have given true.
	EXPECT_FALSE(b);
	int8 i8 = 5;
	EXPECT_EQ(m.FindInt8("b", &i8), B_BAD_TYPE);  // same size, other type
	EXPECT_EQ(i8, 5);
	BRect r(1, 2, 3, 4);
	EXPECT_EQ(m.FindRect("s", &r), B_BAD_TYPE);
	EXPECT_EQ(r, BRect(1, 2, 3, 4));
	entry_ref ref(1, 2, "keep");
	EXPECT_EQ(m.FindRef("s", &ref), B_BAD_TYPE);
	EXPECT_STREQ(ref.name, "keep");
	BMessage sub('keep');
	EXPECT_EQ(m.FindMessage("s", &sub), B_BAD_TYPE);
	EXPECT_EQ(sub.what, uint32('keep'));

	EXPECT_FALSE(m.HasString("n"));
	EXPECT_TRUE(m.HasInt32("n"));
	// With an index the question is about that one value, not the field: n holds index 0 only.
	EXPECT_FALSE(m.HasInt32("n", 1));

	// Adding a value of another type to an existing name changes nothing.
	EXPECT_EQ(m.AddString("n", "x"), B_BAD_TYPE);
	// GetInfo shows that the refused string neither changed the field's type nor raised its count.
	int32 count = 0;
	type_code type = 0;
	ASSERT_EQ(m.GetInfo("n", &type, &count), B_OK);
	EXPECT_EQ(type, B_INT32_TYPE);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(m.GetInfo("missing", &type, &count), B_NAME_NOT_FOUND);
}

TEST(MessageTest, RemoveDataShiftsValuesAndRemovesTheLastOneWithItsField)
{
	BMessage m;
	for (const char* g : {"A", "B", "C"})
		m.AddString("genre", g);
	m.AddInt32("other", 1);

	ASSERT_EQ(m.RemoveData("genre", 0), B_OK);
	const char* s = nullptr;
	ASSERT_EQ(m.FindString("genre", 0, &s), B_OK);
	EXPECT_STREQ(s, "B");
	ASSERT_EQ(m.FindString("genre", 1, &s), B_OK);
	EXPECT_STREQ(s, "C");
	// Only B and C remain, at 0 and 1, so the index that C had at first is now out of range.
	EXPECT_EQ(m.RemoveData("genre", 2), B_BAD_INDEX);
	EXPECT_EQ(m.RemoveData("absent", 0), B_NAME_NOT_FOUND);
	// Taking C at index 1 first leaves B at index 0. Removing B then empties the field, which must
	// disappear along with it.
	ASSERT_EQ(m.RemoveData("genre", 1), B_OK);
	ASSERT_EQ(m.RemoveData("genre", 0), B_OK);
	EXPECT_FALSE(m.HasString("genre"));
	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
	// A re-added name goes to the end of the field order.
	m.AddString("genre", "D");
	const char* name = nullptr;
	// With the old genre field gone, "other" moved down to index 0, which leaves index 1 for the
	// new field.
	ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &name, nullptr), B_OK);
	EXPECT_STREQ(name, "genre");

	EXPECT_EQ(m.RemoveName("other"), B_OK);
	EXPECT_EQ(m.RemoveName("other"), B_NAME_NOT_FOUND);
	// The re-added genre still holds "D", so MakeEmpty has something to clear.
	EXPECT_FALSE(m.IsEmpty());
	m.MakeEmpty();
	EXPECT_TRUE(m.IsEmpty());
}

TEST(MessageTest, ReplaceChangesOneValueInPlace)
{
	BMessage m;
	m.AddString("s", "short");
	m.AddString("s", "second");
	m.AddInt32("n", 1);
	// The new value is longer than "short", so its neighbour at index 1 must survive the change of
	// size.
	ASSERT_EQ(m.ReplaceString("s", 0, "a much longer first value"), B_OK);
	const char* s = nullptr;
	ASSERT_EQ(m.FindString("s", 1, &s), B_OK);
	EXPECT_STREQ(s, "second");
	ASSERT_EQ(m.FindString("s", 0, &s), B_OK);
	EXPECT_STREQ(s, "a much longer first value");
	// Without an index, the first value is the one replaced.
	EXPECT_EQ(m.ReplaceInt32("n", 42), B_OK);
	int32 n = 0;
	m.FindInt32("n", &n);
	EXPECT_EQ(n, 42);
	EXPECT_EQ(m.ReplaceInt32("s", 1), B_BAD_TYPE);
	// Replacing never appends: n has a single value, so index 1 fails even though it is the next
	// free place.
	EXPECT_EQ(m.ReplaceInt32("n", 1, 5), B_BAD_INDEX);
	EXPECT_EQ(m.ReplaceBool("none", true), B_NAME_NOT_FOUND);
}

TEST(MessageTest, CopiesAreDeepAndTypedValuesReadBack)
{
	BMessage m('abcd');
	m.AddRect("r", BRect(1.5f, 2, 3, 4));
	m.AddPoint("p", BPoint(5, 6));
	m.AddDouble("d", 0.1);
	m.AddInt64("i", -5);
	int marker = 0;
	m.AddPointer("ptr", &marker);
	entry_ref ref(7, 8, "name");
	ref.bekit_set_directory_path("/dir");
	m.AddRef("ref", &ref);
	BMessage nested('nest');
	nested.AddString("x", "y");
	m.AddMessage("msg", &nested);

	BMessage copy(m);
	// Emptying the source before any lookup proves the copy owns its values; anything shared with
	// the source would be lost here.
	m.MakeEmpty();
	BRect r;
	ASSERT_EQ(copy.FindRect("r", &r), B_OK);
	EXPECT_EQ(r, BRect(1.5f, 2, 3, 4));
	BPoint p;
	ASSERT_EQ(copy.FindPoint("p", &p), B_OK);
	EXPECT_EQ(p, BPoint(5, 6));
	double d = 0;
	ASSERT_EQ(copy.FindDouble("d", &d), B_OK);
	EXPECT_EQ(d, 0.1);
	int64 i = 0;
	ASSERT_EQ(copy.FindInt64("i", &i), B_OK);
	EXPECT_EQ(i, -5);
	void* ptr = nullptr;
	ASSERT_EQ(copy.FindPointer("ptr", &ptr), B_OK);
	// A copy within the process keeps the address, unlike a message read back from flat bytes,
	// where pointers become null.
	EXPECT_EQ(ptr, &marker);
	entry_ref back;
	ASSERT_EQ(copy.FindRef("ref", &back), B_OK);
	EXPECT_EQ(back, ref);
	// Checked on its own, so that the path does not depend on what comparing two refs covers.
	EXPECT_STREQ(back.bekit_directory_path(), "/dir");
	BMessage nestedBack;
	ASSERT_EQ(copy.FindMessage("msg", &nestedBack), B_OK);
	EXPECT_TRUE(nestedBack.bekit_Equals(nested));

	BMessage assigned;
	assigned = copy;
	EXPECT_TRUE(assigned.bekit_Equals(copy));
	// If both messages shared their fields, this addition would show up in copy too and they would
	// still compare equal.
	assigned.AddInt32("more", 1);
	EXPECT_FALSE(assigned.bekit_Equals(copy));
}

TEST(MessageTest, AddRejectsWhatCouldNotBeReadBack)
{
	BMessage m;
	EXPECT_EQ(m.AddString(nullptr, "x"), B_BAD_VALUE);
	EXPECT_EQ(m.AddString("", "x"), B_BAD_VALUE);
	EXPECT_EQ(m.AddString("s", static_cast<const char*>(nullptr)), B_BAD_VALUE);
	EXPECT_EQ(m.AddString(std::string(256, 'n').c_str(), "x"), B_BAD_VALUE);
	// Six bytes cover the text without its terminating NUL. The "ok" further down is accepted with
	// a length of 3 because that counts the NUL.
	EXPECT_EQ(m.AddData("s", B_STRING_TYPE, "no nul", 6), B_BAD_VALUE);
	// An int32 takes four bytes, so a value of five cannot be one.
	EXPECT_EQ(m.AddData("i", B_INT32_TYPE, "12345", 5), B_BAD_VALUE);
	EXPECT_EQ(m.AddData("m", B_MESSAGE_TYPE, "garbage", 7), B_BAD_VALUE);
	// B_ANY_TYPE is a wildcard for lookups such as CountNames, not a type that a value can have.
	EXPECT_EQ(m.AddData("a", B_ANY_TYPE, "x", 1), B_BAD_VALUE);
	// A refused add must not leave a field without values behind, for instance an "s" from the
	// attempts above.
	EXPECT_TRUE(m.IsEmpty());
	EXPECT_EQ(m.AddData("s", B_STRING_TYPE, "ok", 3), B_OK);
	const char* s = nullptr;
	ASSERT_EQ(m.FindString("s", &s), B_OK);
	EXPECT_STREQ(s, "ok");
}

TEST(MessageTest, PrintToStreamFormat)
{
	BMessage inner('innr');
	inner.AddInt32("n", -3);
	BMessage m('play');
	m.AddString("playerAppSig", "application/x-vnd.marcone-soundplay");
	m.AddString("genre", "Rock");
	// The quotes and the newline must print as escapes, which keeps each value on a single line.
	m.AddString("genre", "say \"hi\"\n");
	m.AddBool("live", false);
	m.AddFloat("f", 0.5f);
	m.AddRect("frame", BRect(0, 1, 2, 3));
	m.AddMessage("sub", &inner);
	// Type code 3 has no printable characters, so it is shown in hex, as is the message code 7
	// below.
	m.AddData("raw", 3, "\x01\x02", 2);

	testing::internal::CaptureStdout();
	m.PrintToStream();
	BMessage(7).PrintToStream();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out,
		"BMessage('play') {\n"
		"        playerAppSig (CSTR)[0] = \"application/x-vnd.marcone-soundplay\"\n"
		"        genre (CSTR)[0] = \"Rock\"\n"
		"        genre (CSTR)[1] = \"say \\\"hi\\\"\\n\"\n"
		"        live (BOOL)[0] = false\n"
		"        f (FLOT)[0] = 0.5\n"
		"        frame (RECT)[0] = BRect(l:0.0, t:1.0, r:2.0, b:3.0)\n"
		"        sub (MSGG)[0] = BMessage('innr') {\n"
		"                n (LONG)[0] = -3\n"
		"        }\n"
		"        raw (0x00000003)[0] = (2 bytes) 01 02\n"
		"}\n"
		"BMessage(0x00000007) {\n"
		"}\n");
}

TEST(MessageTest, PrintToStreamShowsEachNumberTypeInItsOwnWay)
{
	BMessage m('nums');
	m.AddInt8("i8", -3);
	// Above the int16 range: read as signed, it would print as -536.
	uint16 u16 = 65000;
	m.AddData("u16", B_UINT16_TYPE, &u16, sizeof u16);
	// Above the int32 range: read as signed, it would print as -294967296.
	uint32 u32 = 4000000000u;
	m.AddData("u32", B_UINT32_TYPE, &u32, sizeof u32);
	m.AddInt64("i64", -5000000000LL);
	// Has no exact decimal form, so it fixes the printed precision at 15 digits.
	m.AddDouble("d", 1.0 / 3);
	m.AddPointer("p", nullptr);
	// Only B_STRING_TYPE prints as text; other text types are bytes to a message.
	m.AddData("mime", B_MIME_STRING_TYPE, "a/b", 4);
	m.AddData("c", B_CHAR_TYPE, "A", 1);

	testing::internal::CaptureStdout();
	m.PrintToStream();
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		"BMessage('nums') {\n"
		"        i8 (BYTE)[0] = -3\n"
		"        u16 (USHT)[0] = 65000\n"
		"        u32 (ULNG)[0] = 4000000000\n"
		"        i64 (LLNG)[0] = -5000000000\n"
		"        d (DBLE)[0] = 0.333333333333333\n"
		"        p (PNTR)[0] = 0x0\n"
		"        mime (MIMS)[0] = (4 bytes) 61 2f 62 00\n"
		"        c (CHAR)[0] = (1 bytes) 41\n"
		"}\n");
}
