// Limits for string attribute values.
#pragma once

#include <cstddef>
#include <string>

class AttributeText {
public:
	// Longest text kept in one string attribute, in bytes, before its terminating zero.
	// ext4 gives all of a file's attributes about 4 KB together, and an index key longer
	// than this would not be looked up whole anyway.
	static constexpr size_t kMaxBytes = 255;

	// The text cut to at most maxBytes bytes, never inside a UTF-8 character; stops at an
	// embedded zero byte, since the attribute ends there for its readers.
	static std::string Clip(const std::string& text, size_t maxBytes, bool* wasCut);
};
