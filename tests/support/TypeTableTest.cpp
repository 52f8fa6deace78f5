/*
 * Checks the conversions between text, raw value bytes and numbers that the type table provides.
 * The first test parses text to bytes and formats them back, the second reads and compares
 * numbers, and the third covers lookups by name and code. Expected bytes come from Bytes, which
 * copies a value's memory as it is, so they follow the byte order of the machine.
 */
#include "TypeTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace bekit;

namespace {

template <typename T> std::string Bytes(T value)
{
	return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

TEST(TypeTableTest, TextBecomesBytesAndBackAtEachTypesLimits)
{
	// The limits come in pairs: 2147483647 is the top of int32, so 2147483648 must fail rather
	// than wrap. String literals with a NUL are given an explicit length, since the terminator is
	// part of the stored value.
	struct Case {
		type_code type;
		const char* text;
		bool parses;
		std::string bytes;
		const char* printed;  // nullptr: the same as text
	} cases[] = {
		{B_STRING_TYPE, "Jazz", true, std::string("Jazz\0", 5), nullptr},
		{B_MIME_TYPE, "audio/x-wav", true, std::string("audio/x-wav\0", 12), nullptr},
		{B_INT32_TYPE, "-2147483648", true, Bytes(int32(INT32_MIN)), nullptr},
		{B_INT32_TYPE, "2147483648", false, "", nullptr},
		{B_INT32_TYPE, "0x10", true, Bytes(int32(16)), "16"},
		{B_INT32_TYPE, "12abc", false, "", nullptr},
		{B_UINT32_TYPE, "4294967295", true, Bytes(uint32(UINT32_MAX)), nullptr},
		{B_UINT32_TYPE, "4294967296", false, "", nullptr},
		{B_UINT32_TYPE, "-1", false, "", nullptr},
		{B_INT64_TYPE, "-9223372036854775808", true, Bytes(int64(INT64_MIN)), nullptr},
		{B_UINT64_TYPE, "18446744073709551615", true, Bytes(uint64(UINT64_MAX)), nullptr},
		{B_FLOAT_TYPE, "1.5", true, Bytes(1.5f), nullptr},
		{B_FLOAT_TYPE, "1e99", false, "", nullptr},
		{B_DOUBLE_TYPE, "-0.25", true, Bytes(-0.25), nullptr},
		{B_BOOL_TYPE, "1", true, std::string(1, '\1'), "true"},
		{B_BOOL_TYPE, "false", true, std::string(1, '\0'), nullptr},
		{B_BOOL_TYPE, "yes", false, "", nullptr},
		{B_RECT_TYPE, "1", false, "", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(CodeText(c.type)) + " " + c.text);
		std::string bytes;
		ASSERT_EQ(ParseValue(c.type, c.text, &bytes), c.parses);
		// A rejected text has no bytes to compare, so the round trip ends here.
		if (!c.parses)
			continue;
		EXPECT_EQ(bytes, c.bytes);
		std::string text;
		ASSERT_TRUE(FormatValue(c.type, bytes, Digits::kShort, &text));
		EXPECT_EQ(text, c.printed ? c.printed : c.text);
	}
}

TEST(TypeTableTest, NumbersReadSignedOrNotAndCompareInTheirDomain)
{
	struct Case {
		type_code type;
		std::string bytes;
		const char* printed;
	} cases[] = {
		{B_INT8_TYPE, Bytes(int8(-3)), "-3"},
		{B_UINT8_TYPE, Bytes(uint8(253)), "253"},
		{B_INT16_TYPE, Bytes(int16(-300)), "-300"},
		{B_UINT16_TYPE, Bytes(uint16(65000)), "65000"},
		{B_INT32_TYPE, Bytes(int32(-5)), "-5"},
		{B_UINT32_TYPE, Bytes(uint32(4294967291u)), "4294967291"},
	};
	for (const Case& c : cases) {
		std::string text;
		EXPECT_TRUE(FormatValue(c.type, c.bytes, Digits::kFull, &text));
		EXPECT_EQ(text, c.printed) << CodeText(c.type);
	}

	// A value of the wrong size is no number of its type.
	TypedNumber number;
	// Three bytes are too few for an int32, and four bytes of a string are not a number even
	// though the size would fit.
	EXPECT_FALSE(ReadNumber(B_INT32_TYPE, "abc", 3, &number));
	EXPECT_FALSE(ReadNumber(B_STRING_TYPE, "abcd", 4, &number));

	// uint32 compares with signed literals; uint64 needs its own domain for its top half.
	std::string big = Bytes(uint32(4000000000u));
	// Read as a signed 32-bit value, these bytes would be -294967296 and sort below -1; the
	// expected result 1 shows that they are widened without a sign.
	ASSERT_TRUE(ReadNumber(B_UINT32_TYPE, big.data(), big.size(), &number));
	TypedNumber literal;
	ASSERT_TRUE(ParseNumber(number.domain, "-1", &literal));
	EXPECT_EQ(CompareNumbers(number, literal), 1);
	std::string huge = Bytes(uint64(UINT64_MAX));
	ASSERT_TRUE(ReadNumber(B_UINT64_TYPE, huge.data(), huge.size(), &number));
	// 9223372036854775808 is one more than the largest int64. It parses in the domain of a uint64
	// value and is refused in the signed one.
	ASSERT_TRUE(ParseNumber(number.domain, "9223372036854775808", &literal));
	EXPECT_EQ(CompareNumbers(number, literal), 1);
	EXPECT_FALSE(ParseNumber(NumberDomain::kInteger, "9223372036854775808", &literal));

	// Doubles print with six digits for the tools and fifteen for message dumps.
	std::string third = Bytes(1.0 / 3);
	std::string text;
	ASSERT_TRUE(FormatValue(B_DOUBLE_TYPE, third, Digits::kShort, &text));
	EXPECT_EQ(text, "0.333333");
	ASSERT_TRUE(FormatValue(B_DOUBLE_TYPE, third, Digits::kFull, &text));
	EXPECT_EQ(text, "0.333333333333333");
}

TEST(TypeTableTest, NamesAndCodes)
{
	EXPECT_EQ(FindTypeNamed("mime")->code, B_MIME_STRING_TYPE);
	EXPECT_EQ(FindTypeNamed("uint64")->code, B_UINT64_TYPE);
	// int16 values can be formatted, as the test above shows, but the type can't be looked up by
	// name.
	EXPECT_EQ(FindTypeNamed("int16"), nullptr);
	EXPECT_EQ(FindType(B_RAW_TYPE), nullptr);
	// A rectangle is four 32-bit floats; 0 stands for a type without a fixed size.
	EXPECT_EQ(FixedSizeOf(B_RECT_TYPE), 16u);
	EXPECT_EQ(FixedSizeOf(B_TIME_TYPE), 0u);
	EXPECT_TRUE(IsIndexedType(B_MIME_STRING_TYPE));
	EXPECT_FALSE(IsIndexedType(B_MIME_TYPE));
	EXPECT_TRUE(IsTextType(B_MIME_TYPE));
	// A code made of printable characters is shown as those characters, otherwise as eight hex
	// digits.
	EXPECT_EQ(CodeText(B_STRING_TYPE), "'CSTR'");
	EXPECT_EQ(CodeText(0x01020304), "0x01020304");
}
