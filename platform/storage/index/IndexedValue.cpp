/*
 * Brings attribute values to the form an index compares: text is cut at its first NUL, other types
 * keep every byte. SetValue also notes in the row's tail what the cut took off.
 */
#include "IndexedValue.h"

#include "TypeTable.h"

namespace bekit {

bool IndexedValue::TypeFits(type_code indexType, type_code attrType)
{
	if (IsTextType(indexType))
		return IsTextType(attrType);
	return indexType == attrType;
}

std::string IndexedValue::Normalize(type_code type, const std::string& value)
{
	return std::string(NormalizedView(type, value));
}

std::string_view IndexedValue::NormalizedView(type_code type, std::string_view value)
{
	// B_STRING_TYPE first: most values are, and it needs no look-up in the type table.
	if (type == B_STRING_TYPE || IsTextType(type)) {
		size_t end = value.find('\0');
		if (end != std::string_view::npos)
			value.remove_suffix(value.size() - end);
	}
	return value;
}

void IndexedValue::SetValue(IndexRow* row, type_code type, std::string_view bytes)
{
	std::string_view value = NormalizedView(type, bytes);
	row->type = type;
	row->value.assign(value);
	// "abc" plus a final NUL is 4 bytes against 3 kept, so Nul; "ab", NUL, "cd" is 5 against 2, so
	// Unknown.
	if (value.size() == bytes.size())
		row->tail = IndexRow::Tail::None;
	else if (value.size() + 1 == bytes.size())
		row->tail = IndexRow::Tail::Nul;
	else
		row->tail = IndexRow::Tail::Unknown;
}

}  // namespace bekit
