// Fuzzes the query predicate parser with text as saved queries and users give it, then
// evaluates what parses against files that lack every attribute, have every attribute as a
// string, and have every attribute as a number. With every attribute present as a string,
// "!(P)" must match exactly where P does not: the negation is pushed down to the
// comparisons, and a fault there would silently change which files a query finds.
#include "Predicate.h"

#include <SupportDefs.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool EvaluateWith(const bekit::PredicateNode* root, const bekit::Predicate::Attribute& attribute)
{
	return bekit::Predicate::Evaluate(root,
		[&](const std::string&) -> const bekit::Predicate::Attribute& { return attribute; });
}

// The values of the first few comparisons.
void CollectValues(const bekit::PredicateNode* node, std::vector<std::string>* values)
{
	if (node == nullptr || values->size() > 8)
		return;
	if (node->kind == bekit::PredicateNode::Compare) {
		values->push_back(node->value);
		return;
	}
	CollectValues(node->left.get(), values);
	CollectValues(node->right.get(), values);
}

}  // namespace

int PredicateFuzzOne(const uint8_t* data, size_t size)
{
	// The parser reads C strings: the text ends at its first zero byte.
	std::string text(reinterpret_cast<const char*>(data),
		strnlen(reinterpret_cast<const char*>(data), size));

	bekit::Predicate predicate;
	if (predicate.Parse(text.c_str()) != B_OK) {
		if (predicate.Root() != nullptr)
			abort();
		return 0;
	}
	const bekit::PredicateNode* root = predicate.Root();
	if (root == nullptr)
		abort();

	bekit::Predicate::Attribute absent;
	if (EvaluateWith(root, absent))
		abort();  // a file without the attribute matches no comparison on it

	// Subjects that sit on the comparisons' boundaries: each value itself (equal, so "<"
	// against "<=" tells), and the text, which shares bytes with the values.
	std::vector<std::string> subjects = {text};
	CollectValues(root, &subjects);
	bekit::Predicate negated;
	bool negatable = negated.Parse(("!(" + text + ")").c_str()) == B_OK;
	for (const std::string& subject : subjects) {
		bekit::Predicate::Attribute string;
		string.present = true;
		string.type = B_STRING_TYPE;
		string.value = subject;
		if (negatable && EvaluateWith(negated.Root(), string) == EvaluateWith(root, string))
			abort();

		bekit::Predicate::Attribute number;
		number.present = true;
		number.type = B_INT32_TYPE;
		int32 value = int32(strtol(subject.c_str(), nullptr, 0));
		number.value.assign(reinterpret_cast<const char*>(&value), sizeof value);
		EvaluateWith(root, number);
		number.type = B_DOUBLE_TYPE;
		double real = strtod(subject.c_str(), nullptr);
		number.value.assign(reinterpret_cast<const char*>(&real), sizeof real);
		EvaluateWith(root, number);
	}
	return 0;
}

#ifndef BEKIT_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return PredicateFuzzOne(data, size);
}
#endif
