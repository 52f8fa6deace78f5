// Which index scans yield every candidate of a predicate; no plan when the index cannot
// narrow it (a term of an unindexed attribute on a side that must hold).
//
//   predicate              scans
//   a || b                 both sides' scans; none when either side has none
//   a && b                 one side's: an exact one, else one that has a plan
//   a number index's term  every row of the index (raw bytes do not sort as numbers);
//                          a value that is no number of the index's type: B_BAD_VALUE
//   == "v"                 Exact v
//   == "pattern*"          Range from the pattern's literal prefix to the end of it
//   != "v"                 Range over every row
//   < "v", <= "v"          Range up to v
//   > "v", >= "v"          Range from v
//   an unindexed attribute none
// Every candidate is confirmed on its file, so a scan may yield more than matches.
#pragma once

#include <optional>
#include <vector>

#include <SupportDefs.h>

#include "QueryScan.h"

namespace bekit {

class AttrIndex;
struct PredicateNode;

class ScanPlanner {
public:
	explicit ScanPlanner(AttrIndex& index) : fIndex(index) {}

	// Fails with what the index answers when it cannot say an attribute's index type.
	status_t Plan(const PredicateNode* node, std::optional<std::vector<QueryScan>>* out);

private:
	AttrIndex& fIndex;
};

}  // namespace bekit
