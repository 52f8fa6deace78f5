// The predicate language: what parses, and how values and patterns compare.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <Errors.h>

#include "Predicate.h"

namespace {

// Tests the predicate language by parsing text and evaluating the resulting tree against
// attributes made in memory, with no index or files involved. Matches does both steps for the
// comparison tests: its lookup callback returns the same attribute whatever name is asked for, so
// the names in those predicates do not matter, only the stored bytes and the type. Text that fails
// to parse is reported as a test failure and counts as no match, since there is no tree to
// evaluate. The remaining tests call Parse directly to check its status, the treatment of an
// absent attribute, the size limits and random input.
bool Matches(const std::string& predicate, const std::string& stored,
	type_code type = B_STRING_TYPE)
{
	bekit::Predicate parsed;
	EXPECT_EQ(parsed.Parse(predicate.c_str()), B_OK) << predicate;
	if (!parsed.Root())
		return false;
	bekit::Predicate::Attribute attribute;
	attribute.present = true;
	attribute.type = type;
	attribute.value = stored;
	return bekit::Predicate::Evaluate(parsed.Root(),
		[&](const std::string&) -> const bekit::Predicate::Attribute& { return attribute; });
}

}  // namespace

TEST(Predicate, ParsesTheLanguageAndRefusesWhatIsNot)
{
	// "=" and "==" are the same operator, and names and values may be bare or in either kind of
	// quotes. In "[]x]" the first "]" is a member of the set and the second closes it.
	const char* valid[] = {
		"('Audio:Genre'='Rock')",
		"Audio:Genre==Rock",
		"\"Audio:Genre\" != \"Rock\"",
		"(a=='1'||b=='2')&&!(c<3)",
		"a>=1 && a<=2 || !b>x",
		"name=='[]x]'",
		"a == ''",
		"a=='\\''",
		"((a=='x'))",
	};
	for (const char* text : valid) {
		bekit::Predicate p;
		EXPECT_EQ(p.Parse(text), B_OK) << text;
	}
	// Besides missing operands and unbalanced brackets or quotes, this covers an unclosed set, a
	// single "|" and two comparisons with no operator between them.
	const char* invalid[] = {
		"",
		"   ",
		"Audio:Genre",
		"a==",
		"==b",
		"('a'='b'",
		"a=='b')",
		"a=='unterminated",
		"a=='x' &&",
		"a=='x' || || b=='y'",
		"a=='[abc'",
		"a=='x' b=='y'",
		"a=='trailing\\",
		"a=='x'|b=='y'",
	};
	for (const char* text : invalid) {
		bekit::Predicate p;
		EXPECT_EQ(p.Parse(text), B_BAD_VALUE) << text;
	}
}

TEST(Predicate, ComparesBytesAndPatterns)
{
	// Stored values with a NUL inside give their length, since a plain literal would end at the
	// first NUL. "Inside\0Junk" is 11 bytes but compares as "Inside", so "*Junk" finds nothing.
	struct Case {
		const char* predicate;
		std::string stored;
		bool matches;
	} cases[] = {
		{"a=='Rock'", std::string("Rock\0", 5), true},
		{"a=='Rock'", "Rock", true},
		{"a=='Rock'", "rock", false},
		// A string is its bytes up to the first NUL, as discovery reads it too.
		{"a=='Rock'", std::string("Rock\0\0", 6), true},
		{"a=='Inside'", std::string("Inside\0Junk\0", 12), true},
		{"a=='Inside*'", std::string("Inside\0Junk", 11), true},
		{"a=='*Junk'", std::string("Inside\0Junk", 11), false},
		{"a=='Rock'", "Rock ", false},
		{"a=='*'", "", true},
		{"a=='*'", std::string("\0", 1), true},
		{"a=='R*'", "Rock", true},
		{"a=='R*'", "rock", false},
		{"a=='*ck'", "Rock", true},
		{"a=='R?ck'", "Rock", true},
		{"a=='R?ck'", "Rck", false},
		{"a=='[PR]ock'", "Pock", true},
		{"a=='[!PR]ock'", "Rock", false},
		{"a=='[a-c]x'", "bx", true},
		{"a=='[a-c]x'", "dx", false},
		{"a=='R\\*'", "R*", true},
		{"a=='R\\*'", "Rock", false},
		{"a=='\\[x\\]'", "[x]", true},
		{"a=='*\\?'", "Why?", true},
		{"a=='*\\?'", "Why", false},
		{"a!='Rock'", "Jazz", true},
		{"a!='R*'", "Rock", false},
		{"!(a=='Rock')", "Rock", false},
		{"a<'Rock'", "Pop", true},
		{"a>='Rock'", "Rock", true},
		{"a>'Rock'", "Rock", false},
		{"a=='M\xc3\xbasica'", "M\xc3\xbasica", true},
		{"a=='M?sica'", "M\xc3\xbasica", false},  // one byte, not one character
		{"a=='Rock' || a=='Pop'", "Pop", true},
		{"a=='Rock' && a=='Pop'", "Pop", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Matches(c.predicate, c.stored), c.matches) << c.predicate << " vs " << c.stored;
}

TEST(Predicate, NumbersCompareAsNumbersAndAbsentAttributesMatchNothing)
{
	int32 year = 1999;
	// The value is the four raw bytes of the integer, as an int32 attribute stores them.
	std::string bytes(reinterpret_cast<char*>(&year), 4);
	EXPECT_TRUE(Matches("y==1999", bytes, B_INT32_TYPE));
	EXPECT_TRUE(Matches("y>=1000", bytes, B_INT32_TYPE));
	// As text "1999" sorts before "200" and would match; as numbers 1999 is not below 200.
	EXPECT_FALSE(Matches("y<200", bytes, B_INT32_TYPE));
	// A pattern is matched against the decimal digits, while a value that is no number, as in the
	// next check, matches nothing.
	EXPECT_TRUE(Matches("y=='19*'", bytes, B_INT32_TYPE));
	EXPECT_FALSE(Matches("y==abc", bytes, B_INT32_TYPE));

	bekit::Predicate p;
	ASSERT_EQ(p.Parse("!(a=='x')"), B_OK);
	// The inner comparison is false for an absent attribute, but the negation must not turn that
	// into a hit.
	bekit::Predicate::Attribute absent;
	EXPECT_FALSE(bekit::Predicate::Evaluate(p.Root(),
		[&](const std::string&) -> const bekit::Predicate::Attribute& { return absent; }));
}

TEST(Predicate, HostileTextNeverCrashesAndSizeIsBounded)
{
	// The same object is parsed into again and again, so a refused text must not spoil the next
	// Parse. Nesting this deep could exhaust the stack of a recursive parser and has to be refused
	// instead.
	bekit::Predicate p;
	EXPECT_EQ(p.Parse((std::string(100000, '(') + "a==b" + std::string(100000, ')')).c_str()),
		B_BAD_VALUE);
	EXPECT_EQ(p.Parse((std::string(100000, '!') + "a==b").c_str()), B_BAD_VALUE);
	// These 20000 terms have no brackets at all, so bounding bracket depth alone would not refuse
	// them.
	std::string many = "a==0";
	for (int i = 1; i < 20000; i++)
		many += "||a==" + std::to_string(i);
	EXPECT_EQ(p.Parse(many.c_str()), B_BAD_VALUE);
	// What the program builds for all 148 table genres stays well inside.
	std::string terms;
	for (int i = 0; i < 148; i++)
		terms += (i ? "||" : "") + std::string("('Audio:Genre'='Genre ") + std::to_string(i) + "')";
	// Only the last of the 148 terms matches, so the whole chain has to be kept and evaluated.
	EXPECT_TRUE(Matches(terms, "Genre 147"));

	// Random text from the language's own characters: parses or is refused, and whatever
	// parses evaluates.
	const char alphabet[] = "ab=!<>&|()'\"\\*?[]- ^";
	// The fixed seed gives the same texts on every run, so a failure can be repeated.
	std::mt19937 random(7);
	bekit::Predicate::Attribute attribute;
	attribute.present = true;
	attribute.type = B_STRING_TYPE;
	attribute.value = "ab[]*";
	for (int i = 0; i < 20000; i++) {
		std::string text;
		// Lengths run from 0 to 23, so empty text occurs too; the "- 1" below keeps the alphabet's
		// terminating NUL from being picked.
		size_t length = random() % 24;
		for (size_t k = 0; k < length; k++)
			text += alphabet[random() % (sizeof alphabet - 1)];
		status_t status = p.Parse(text.c_str());
		ASSERT_TRUE(status == B_OK || status == B_BAD_VALUE) << text;
		if (status == B_OK)
			bekit::Predicate::Evaluate(p.Root(),
				[&](const std::string&) -> const bekit::Predicate::Attribute& {
					return attribute;
				});
	}
}
