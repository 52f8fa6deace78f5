// What of an attribute an index holds:
//
//   index type          holds attributes of        value kept as
//   a text type         any text type              up to its first NUL (as every reader of
//                       (TypeTable.h)              a C string takes it: a value with a zero
//                                                  byte inside is found under what it shows)
//   any other type      exactly that type          its raw bytes
#pragma once

#include <string>
#include <string_view>

#include <SupportDefs.h>

#include "IndexRow.h"

namespace bekit {

class IndexedValue {
public:
	// Whether an attribute of `attrType` belongs in an index of `indexType`.
	static bool TypeFits(type_code indexType, type_code attrType);
	static std::string Normalize(type_code type, const std::string& value);
	// The same, as a view of `value`: for comparing with what the index holds, no copy.
	static std::string_view NormalizedView(type_code type, std::string_view value);
	// Sets the row's type, its value as Normalize keeps it, and what of `bytes` lies beyond.
	static void SetValue(IndexRow* row, type_code type, std::string_view bytes);
};

}  // namespace bekit
