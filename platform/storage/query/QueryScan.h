// One index scan that yields candidates for a part of a query's predicate (ScanPlanner.h):
// the rows of one attribute with a value, or with values in a range.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace bekit {

struct QueryScan {
	std::string attribute;
	type_code indexType = 0;
	enum Kind { Exact, Range } kind = Range;
	std::string value;  // Exact
	std::string lower;  // Range: inclusive lower bound
	bool hasUpper = false;
	std::string upper;
	bool upperInclusive = false;
};

}  // namespace bekit
