#include "Predicate.h"

#include <cmath>
#include <cstring>

#include <Errors.h>

#include "AttrIndex.h"
#include "index/IndexedValue.h"
#include "TypeTable.h"

namespace bekit {

namespace {

// Predicates come from files and users: nesting and size are bounded, so that parsing and
// evaluating never run out of stack.
const int kMaxDepth = 200;
// A chain such as a==1&&b==1&&c==1 adds no nesting while parsing, yet each "&&" makes the tree one
// level deeper on the left. This count bounds the recursion of Negate and Evaluate there.
const int kMaxComparisons = 10000;

class Parser {
public:
	explicit Parser(const char* text) : fText(text), fPos(0), fDepth(0), fComparisons(0) {}

	std::unique_ptr<PredicateNode> ParseAll()
	{
		auto node = ParseOr();
		SkipSpace();
		// Text left over after a whole expression, as in "a==1 b", fails the parse.
		if (!node || fText[fPos] != '\0')
			return nullptr;
		return node;
	}

private:
	void SkipSpace()
	{
		while (
			fText[fPos] == ' ' || fText[fPos] == '\t' || fText[fPos] == '\n' || fText[fPos] == '\r')
			fPos++;
	}

	// Moves past the token only when it matches, so callers can try one token after another;
	// leading white space is skipped either way.
	bool Take(const char* token)
	{
		SkipSpace();
		size_t length = strlen(token);
		if (strncmp(fText + fPos, token, length) != 0)
			return false;
		fPos += length;
		return true;
	}

	static std::unique_ptr<PredicateNode> Join(PredicateNode::Kind kind,
		std::unique_ptr<PredicateNode> left, std::unique_ptr<PredicateNode> right)
	{
		auto node = std::make_unique<PredicateNode>();
		node->kind = kind;
		node->left = std::move(left);
		node->right = std::move(right);
		return node;
	}

	std::unique_ptr<PredicateNode> ParseOr()
	{
		auto left = ParseAnd();
		while (left && Take("||")) {
			auto right = ParseAnd();
			if (!right)
				return nullptr;
			left = Join(PredicateNode::Or, std::move(left), std::move(right));
		}
		return left;
	}

	std::unique_ptr<PredicateNode> ParseAnd()
	{
		auto left = ParseUnary();
		while (left && Take("&&")) {
			auto right = ParseUnary();
			if (!right)
				return nullptr;
			left = Join(PredicateNode::And, std::move(left), std::move(right));
		}
		return left;
	}

	std::unique_ptr<PredicateNode> ParseUnary()
	{
		// Each "!" and "(" comes back through here and costs a level. The early return leaves
		// fDepth raised, which does not matter because the null ends the parse.
		if (++fDepth > kMaxDepth)
			return nullptr;
		auto node = ParseUnaryInner();
		fDepth--;
		return node;
	}

	std::unique_ptr<PredicateNode> ParseUnaryInner()
	{
		SkipSpace();
		// A "!=" here is not a negation: it falls through to ParseCompare, which fails for want of
		// an attribute name.
		if (fText[fPos] == '!' && fText[fPos + 1] != '=') {
			fPos++;
			auto inner = ParseUnary();
			if (!inner)
				return nullptr;
			Negate(inner.get());
			return inner;
		}
		if (fText[fPos] == '(') {
			fPos++;
			auto inner = ParseOr();
			if (!inner || !Take(")"))
				return nullptr;
			return inner;
		}
		return ParseCompare();
	}

	static void Negate(PredicateNode* node)
	{
		switch (node->kind) {
			case PredicateNode::And:
			case PredicateNode::Or:
				node->kind =
					node->kind == PredicateNode::And ? PredicateNode::Or : PredicateNode::And;
				Negate(node->left.get());
				Negate(node->right.get());
				return;
			case PredicateNode::Compare:
				switch (node->op) {
					case CompareOp::Equal: node->op = CompareOp::NotEqual; break;
					case CompareOp::NotEqual: node->op = CompareOp::Equal; break;
					case CompareOp::Less: node->op = CompareOp::GreaterEqual; break;
					case CompareOp::LessEqual: node->op = CompareOp::Greater; break;
					case CompareOp::Greater: node->op = CompareOp::LessEqual; break;
					case CompareOp::GreaterEqual: node->op = CompareOp::Less; break;
				}
				return;
		}
	}

	static bool IsBareStop(char c)
	{
		return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=' || c == '!'
			|| c == '<' || c == '>' || c == '&' || c == '|' || c == '(' || c == ')' || c == '\''
			|| c == '"';
	}

	// Reads one word and records for each byte whether a backslash escaped it. A quoted word may
	// be empty, a bare one may not; a missing closing quote or a backslash at the end of the text
	// fails.
	bool ParseWord(std::string* text, std::vector<bool>* literal)
	{
		SkipSpace();
		text->clear();
		literal->clear();
		char quote = fText[fPos];
		if (quote == '\'' || quote == '"') {
			fPos++;
			for (;;) {
				char c = fText[fPos];
				if (c == '\0')
					return false;
				fPos++;
				if (c == quote)
					return true;
				if (c == '\\') {
					if (fText[fPos] == '\0')
						return false;
					text->push_back(fText[fPos++]);
					literal->push_back(true);
				} else {
					text->push_back(c);
					literal->push_back(false);
				}
			}
		}
		while (!IsBareStop(fText[fPos])) {
			char c = fText[fPos++];
			if (c == '\\') {
				if (fText[fPos] == '\0')
					return false;
				text->push_back(fText[fPos++]);
				literal->push_back(true);
			} else {
				text->push_back(c);
				literal->push_back(false);
			}
		}
		return !text->empty();
	}

	std::unique_ptr<PredicateNode> ParseCompare()
	{
		if (++fComparisons > kMaxComparisons)
			return nullptr;
		auto node = std::make_unique<PredicateNode>();
		std::vector<bool> ignored;
		if (!ParseWord(&node->attribute, &ignored))
			return nullptr;
		SkipSpace();
		// The two-character operators come before their one-character beginnings: taking "<" from
		// "<=5" would leave "=5", which is no value.
		if (Take("=="))
			node->op = CompareOp::Equal;
		else if (Take("!="))
			node->op = CompareOp::NotEqual;
		else if (Take("<="))
			node->op = CompareOp::LessEqual;
		else if (Take(">="))
			node->op = CompareOp::GreaterEqual;
		else if (Take("="))
			node->op = CompareOp::Equal;
		else if (Take("<"))
			node->op = CompareOp::Less;
		else if (Take(">"))
			node->op = CompareOp::Greater;
		else
			return nullptr;
		if (!ParseWord(&node->value, &node->literal))
			return nullptr;
		// Only equality tests take patterns; a bracket must close.
		for (size_t i = 0; i < node->value.size(); i++) {
			if (node->literal[i])
				continue;
			char c = node->value[i];
			if (c == '*' || c == '?')
				node->pattern = true;
			else if (c == '[') {
				// Finds the closing bracket by the same rules Match uses, which relies on it being
				// there. In "[]a]" the first ']' is a member and the last one closes.
				size_t j = i + 1;
				if (j < node->value.size() && !node->literal[j]
					&& (node->value[j] == '!' || node->value[j] == '^'))
					j++;
				if (j < node->value.size())
					j++;  // a first ']' belongs to the set
				while (j < node->value.size() && (node->literal[j] || node->value[j] != ']'))
					j++;
				if (j >= node->value.size())
					return nullptr;
				node->pattern = true;
				// Continues after the set, so that a '*' or '[' inside it is not examined as a
				// pattern character of its own.
				i = j;
			}
		}
		if (node->op != CompareOp::Equal && node->op != CompareOp::NotEqual)
			node->pattern = false;
		return node;
	}

	const char* fText;
	size_t fPos;
	int fDepth;
	int fComparisons;
};

// The attribute as a number, for the numeric types the index keeps; any other type
// compares as bytes.
bool AsNumber(const Predicate::Attribute& attribute, TypedNumber* number)
{
	return IsIndexedType(attribute.type)
		&& ReadNumber(attribute.type, attribute.value.data(), attribute.value.size(), number);
}

// Only the sign of `order` counts: negative when the file's value is below the predicate's, zero
// when equal.
bool Holds(CompareOp op, int order)
{
	switch (op) {
		case CompareOp::Equal: return order == 0;
		case CompareOp::NotEqual: return order != 0;
		case CompareOp::Less: return order < 0;
		case CompareOp::LessEqual: return order <= 0;
		case CompareOp::Greater: return order > 0;
		case CompareOp::GreaterEqual: return order >= 0;
	}
	return false;
}

}  // namespace

std::string PredicateNode::LiteralPrefix() const
{
	std::string prefix;
	for (size_t i = 0; i < value.size(); i++) {
		char c = value[i];
		// An escaped star stays in the prefix: a\*b* gives "a*b". Query.cpp bounds its index scan
		// with this, so the prefix must not go beyond what every match starts with.
		if (!literal[i] && (c == '*' || c == '?' || c == '['))
			break;
		prefix += c;
	}
	return prefix;
}

status_t Predicate::Parse(const char* text)
{
	// Drops the old tree first, so a failed parse leaves Root() null and earlier node pointers are
	// no longer valid.
	fRoot.reset();
	if (!text)
		return B_BAD_VALUE;
	fRoot = Parser(text).ParseAll();
	return fRoot ? B_OK : B_BAD_VALUE;
}

bool Predicate::Match(const std::string& pattern, const std::vector<bool>& literal,
	const std::string& subject)
{
	size_t p = 0, s = 0;
	size_t starP = std::string::npos, starS = 0;
	auto matchOne = [&](size_t* pp, unsigned char c) -> bool {
		size_t i = *pp;
		if (literal[i] || (pattern[i] != '?' && pattern[i] != '[')) {
			*pp = i + 1;
			return uint8(pattern[i]) == c;
		}
		if (pattern[i] == '?') {
			*pp = i + 1;
			return true;
		}
		// A set: [abc], [a-z], [!x]; validated when parsed.
		size_t j = i + 1;
		bool negate = false;
		if (!literal[j] && (pattern[j] == '!' || pattern[j] == '^')) {
			negate = true;
			j++;
		}
		bool found = false;
		bool first = true;
		// `first` admits a leading ']' as a member, in step with the check in ParseCompare.
		while (first || literal[j] || pattern[j] != ']') {
			first = false;
			unsigned char low = uint8(pattern[j]);
			unsigned char high = low;
			// In "[a-]" the '-' stands for itself, so the jump over a range never passes the
			// closing bracket.
			if (j + 2 < pattern.size() && !literal[j + 1] && pattern[j + 1] == '-'
				&& (literal[j + 2] || pattern[j + 2] != ']')) {
				high = uint8(pattern[j + 2]);
				j += 2;
			}
			if (c >= low && c <= high)
				found = true;
			j++;
		}
		*pp = j + 1;
		return found != negate;
	};
	while (s < subject.size()) {
		if (p < pattern.size() && !literal[p] && pattern[p] == '*') {
			// Remembers where to resume, and first lets the star match nothing.
			starP = ++p;
			starS = s;
			continue;
		}
		size_t next = p;
		if (p < pattern.size() && matchOne(&next, uint8(subject[s]))) {
			p = next;
			s++;
			continue;
		}
		if (starP == std::string::npos)
			return false;
		// On a mismatch the latest star takes one more byte. For "*ab" on "aab", 'b' fails at the
		// second 'a', so matching restarts from there and succeeds.
		p = starP;
		s = ++starS;
	}
	// Stars left at the end match nothing, so "ab**" accepts "ab", while a leftover '?' refuses
	// it.
	while (p < pattern.size() && !literal[p] && pattern[p] == '*')
		p++;
	return p == pattern.size();
}

bool Predicate::Compare(const PredicateNode* node, const Attribute& attribute)
{
	if (!attribute.present)
		return false;
	if (IsTextType(attribute.type)) {
		std::string subject = IndexedValue::Normalize(attribute.type, attribute.value);
		if (node->pattern) {
			bool matched = Match(node->value, node->literal, subject);
			return node->op == CompareOp::Equal ? matched : !matched;
		}
		int order = subject.compare(node->value);
		return Holds(node->op, order < 0 ? -1 : order > 0 ? 1 : 0);
	}
	TypedNumber number;
	if (AsNumber(attribute, &number)) {
		if (node->pattern) {
			std::string text =
				FormatNumber(number, attribute.type == B_DOUBLE_TYPE, Digits::kShort);
			bool matched = Match(node->value, node->literal, text);
			return node->op == CompareOp::Equal ? matched : !matched;
		}
		if (number.domain == NumberDomain::kReal && std::isnan(number.real))
			return false;
		// No uint64 is below a negative literal.
		if (number.domain == NumberDomain::kUnsigned && node->value[0] == '-')
			return Holds(node->op, 1);
		TypedNumber wanted;
		if (!ParseNumber(number.domain, node->value.c_str(), &wanted))
			return false;
		return Holds(node->op, CompareNumbers(number, wanted));
	}
	// Any other type compares as raw bytes.
	if (node->pattern) {
		bool matched = Match(node->value, node->literal, attribute.value);
		return node->op == CompareOp::Equal ? matched : !matched;
	}
	int order = attribute.value.compare(node->value);
	return Holds(node->op, order < 0 ? -1 : order > 0 ? 1 : 0);
}

bool Predicate::Evaluate(const PredicateNode* node, const Lookup& lookup)
{
	switch (node->kind) {
		case PredicateNode::And:
			return Evaluate(node->left.get(), lookup) && Evaluate(node->right.get(), lookup);
		case PredicateNode::Or:
			return Evaluate(node->left.get(), lookup) || Evaluate(node->right.get(), lookup);
		case PredicateNode::Compare: return Compare(node, lookup(node->attribute));
	}
	return false;
}

}  // namespace bekit
