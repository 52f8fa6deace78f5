/*
 * Gathers the index rows of one path by attribute name, then holds each given value against its
 * row.
 */
#include "RowCheck.h"

#include <map>
#include <memory>

#include <Errors.h>

#include "AttrIndex.h"
#include "index/IndexedValue.h"
#include "VolumeTable.h"

bool RowCheck::Agrees(const std::string& key, const std::vector<AttributeValue>& values)
{
	auto table = bekit::VolumeTable::Recent();
	const bekit::VolumeInfo* volume = table->ForPath(key);
	std::shared_ptr<bekit::AttrIndex> index;
	if (!volume || !bekit::AttrIndex::Exists(*volume)
		|| bekit::AttrIndex::Open(*volume, false, &index) != B_OK)
		return true;
	std::map<std::string, bekit::IndexRow> rows;
	// A failed read of the rows answers false, unlike an absent index, so the file does not pass
	// as unchanged.
	if (index->RowsUnder(key,
			[&](const std::string& attr, const bekit::IndexRow& row) {
				if (row.path == key)
					rows[attr] = row;
			})
		!= B_OK)
		return false;
	for (const AttributeValue& value : values) {
		type_code indexType;
		if (index->IndexType(value.name, &indexType) != B_OK)
			continue;  // not indexed (or unknown: the write would meet the same)
		auto row = rows.find(value.name);
		// A value whose type does not fit the index must have no row. One that fits needs a row of
		// its own type, with bytes equal to the normalized form of the value.
		if (!bekit::IndexedValue::TypeFits(indexType, value.type)) {
			if (row != rows.end())
				return false;
			continue;
		}
		if (row == rows.end() || row->second.type != value.type
			|| row->second.value != bekit::IndexedValue::Normalize(value.type, value.bytes))
			return false;
	}
	return true;
}
