// The query predicate language: parsing into a tree and matching values.
//
//   expr    := or
//   or      := and ( "||" and )*
//   and     := unary ( "&&" unary )*
//   unary   := "!" unary | "(" expr ")" | compare
//   compare := word op word                    -- attribute, operator, value
//   op      := "==" | "=" | "!=" | "<" | "<=" | ">" | ">="
//   word    := "'" chars "'" | '"' chars '"' | bare
//   bare    := one or more characters other than white space, "=", "!", "<", ">", "&",
//              "|", "(", ")" and quotes
// White space may stand between tokens. A backslash makes the next character literal, in
// and out of quotes. In a value, an unescaped "*" (any bytes), "?" (one byte) or "[...]"
// (one byte of a set: ranges "a-z", "!" or "^" first negates) makes it a pattern, which
// "==" matches and "!=" refuses; "<" and the like compare plainly. Matching is byte-exact
// and case-sensitive. "!" is pushed down to the comparisons (De Morgan), so a file that
// lacks an attribute matches no comparison on it. At most 200 levels of nesting and 10,000
// comparisons.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct PredicateNode {
	enum Kind { And, Or, Compare } kind = Compare;
	std::unique_ptr<PredicateNode> left, right;

	std::string attribute;
	CompareOp op = CompareOp::Equal;
	std::string value;          // unescaped bytes
	std::vector<bool> literal;  // per byte of value: escaped, so never a pattern character
	bool pattern = false;

	// The bytes before the first pattern character ("" when it starts with one).
	std::string LiteralPrefix() const;
};

class Predicate {
public:
	// B_BAD_VALUE when the text is not a predicate.
	status_t Parse(const char* text);
	const PredicateNode* Root() const { return fRoot.get(); }

	// An attribute as a file has it; `present` false when the file lacks it.
	struct Attribute {
		bool present = false;
		type_code type = 0;
		std::string value;  // raw bytes
	};
	using Lookup = std::function<const Attribute&(const std::string& name)>;
	static bool Evaluate(const PredicateNode* node, const Lookup& lookup);
	static bool Compare(const PredicateNode* node, const Attribute& attribute);

	// Glob matching of `subject` against a pattern value.
	static bool Match(const std::string& pattern, const std::vector<bool>& literal,
		const std::string& subject);

private:
	std::unique_ptr<PredicateNode> fRoot;
};

}  // namespace bekit
