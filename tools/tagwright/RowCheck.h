// Whether a file's index rows are what its attribute values call for: a file whose
// attributes are right but whose rows are not (an attribute set by another program, an
// index that missed a write) is not unchanged.
#pragma once

#include <string>
#include <vector>

#include "AttributeValue.h"

class RowCheck {
public:
	// key: the file's canonical path. True also where no index covers the file.
	static bool Agrees(const std::string& key, const std::vector<AttributeValue>& values);
};
