// The attributes tagwright writes for one track, in the platform's byte layout.
#pragma once

#include <string>
#include <vector>

#include "AttributeValue.h"
#include "TrackInfo.h"

class TrackAttributes {
public:
	// The attribute a track's first genre goes to; the others are not written.
	static constexpr const char kGenre[] = "Audio:Genre";

	// Strings carry their terminating zero byte; numbers are native int32. Values a track
	// does not have (no genre, no year) are left out rather than written empty. Each text
	// that had to be cut adds a line to warnings.
	static std::vector<AttributeValue> From(const TrackInfo& info,
		std::vector<std::string>& warnings);

	// The indexes a volume needs so that queries find what From writes.
	struct Index {
		const char* name;
		type_code type;
	};
	static const std::vector<Index>& Indexes();

	// A readable rendering of a value, for -n: "Rock", 2004.
	static std::string Describe(const AttributeValue& value);
};
