/*
 * Turns a predicate tree into the index scans whose rows together cover every possible match. Plan
 * recurses through the && and || nodes and merges or picks between the plans of the two sides; at
 * a leaf it asks the index for the attribute's type and builds a single scan. An empty plan with
 * B_OK means the index cannot narrow the predicate, which is different from an error status.
 */
#include "ScanPlanner.h"

#include <cerrno>
#include <cstdlib>

#include "AttrIndex.h"
#include "Predicate.h"

namespace bekit {

namespace {

// The smallest string above every string that starts with `prefix`; false when none is.
bool PrefixEnd(std::string prefix, std::string* end)
{
	// A trailing 0xff byte cannot be raised, so it is dropped and the byte before it is tried:
	// "ab" gives "ac", and "a" followed by 0xff gives "b".
	while (!prefix.empty()) {
		unsigned char last = uint8(prefix.back());
		if (last != 0xff) {
			prefix.back() = char(last + 1);
			*end = prefix;
			return true;
		}
		prefix.pop_back();
	}
	return false;
}

bool IsStringIndex(type_code type)
{
	return type == B_STRING_TYPE || type == B_MIME_STRING_TYPE || type == B_MIME_TYPE;
}

bool ParsesAsNumber(type_code type, const std::string& text)
{
	if (text.empty())
		return false;
	const char* start = text.c_str();
	char* end = nullptr;
	// The strto functions set errno on overflow but do not clear it on success, so an old value
	// would look like a failure.
	errno = 0;
	if (type == B_FLOAT_TYPE || type == B_DOUBLE_TYPE)
		strtod(start, &end);
	else if (type == B_UINT32_TYPE || type == B_UINT64_TYPE)
		strtoull(start, &end, 0);
	else
		strtoll(start, &end, 0);
	// The whole text must be used up: "12" passes, "12a" does not. Base 0 also lets "0x10" through
	// for integers.
	return end != start && *end == '\0' && errno == 0;
}

bool AllExact(const std::optional<std::vector<QueryScan>>& plan)
{
	if (!plan)
		return false;
	for (const QueryScan& scan : *plan)
		if (scan.kind != QueryScan::Exact)
			return false;
	return true;
}

}  // namespace

status_t ScanPlanner::Plan(const PredicateNode* node, std::optional<std::vector<QueryScan>>* out)
{
	out->reset();
	if (node->kind == PredicateNode::And || node->kind == PredicateNode::Or) {
		std::optional<std::vector<QueryScan>> left, right;
		status_t status = Plan(node->left.get(), &left);
		if (status != B_OK)
			return status;
		status = Plan(node->right.get(), &right);
		if (status != B_OK)
			return status;
		if (node->kind == PredicateNode::Or) {
			// With one side unplanned, a file matching only that side would be in no scan, so the
			// whole || stays without a plan.
			if (left && right) {
				left->insert(left->end(), right->begin(), right->end());
				*out = std::move(left);
			}
			return B_OK;
		}
		// Either side narrows an "&&"; an exact side narrows best.
		if (left && (AllExact(left) || !right || !AllExact(right)))
			*out = std::move(left);
		else
			*out = std::move(right);
		return B_OK;
	}

	type_code type;
	status_t status = fIndex.IndexType(node->attribute, &type);
	if (status == B_ENTRY_NOT_FOUND)
		return B_OK;
	if (status != B_OK)
		return status;
	QueryScan scan;
	scan.attribute = node->attribute;
	scan.indexType = type;
	// The scan still has its defaults here: a Range with an empty lower bound and no upper one,
	// which is every row.
	if (!IsStringIndex(type)) {
		// Numbers are kept as raw bytes, whose order is not theirs: scan all, confirm each.
		if (!node->pattern && !ParsesAsNumber(type, node->value))
			return B_BAD_VALUE;
		*out = std::vector<QueryScan>{scan};
		return B_OK;
	}
	switch (node->op) {
		case CompareOp::Equal:
			if (!node->pattern) {
				scan.kind = QueryScan::Exact;
				scan.value = node->value;
			} else {
				// For "ab*" the range runs from "ab" up to but not including "ac"; an empty prefix
				// leaves it open at the top.
				scan.lower = node->LiteralPrefix();
				scan.hasUpper = PrefixEnd(scan.lower, &scan.upper);
			}
			break;
		case CompareOp::NotEqual: break;
		case CompareOp::Less:
		case CompareOp::LessEqual:
			scan.hasUpper = true;
			scan.upper = node->value;
			scan.upperInclusive = node->op == CompareOp::LessEqual;
			break;
		case CompareOp::Greater:
		case CompareOp::GreaterEqual: scan.lower = node->value; break;
	}
	*out = std::vector<QueryScan>{scan};
	return B_OK;
}

}  // namespace bekit
