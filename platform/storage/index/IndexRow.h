// One row of the index: a file's value of one indexed attribute (AttrIndex.h has the table).
// `path` is the host path in the API, the stored path inside the index's own code.
#pragma once

#include <string>
#include <string_view>

#include <SupportDefs.h>

namespace bekit {

struct IndexRow {
	// What the file's bytes hold beyond `value`, which keeps a string only up to its first
	// NUL. Unknown for rows written by builds that did not record it, and for strings with
	// more than one NUL after the text: those bytes are read from the file.
	enum class Tail : uint8 { Unknown, None, Nul };

	std::string path;
	int64 inode = 0;
	type_code type = 0;
	std::string value;
	Tail tail = Tail::Unknown;

	// The `type` column: the type code in its low 32 bits, above them the tail (kTailKnown,
	// kTailNul). Builds that keep no tail read the type code alone and write it without one,
	// so their rows count as unknown.
	static constexpr int64 kTailKnown = int64(1) << 32;
	static constexpr int64 kTailNul = int64(1) << 33;
	int64 StoredType() const
	{
		int64 stored = int64(type);
		if (tail != Tail::Unknown)
			stored |= kTailKnown;
		if (tail == Tail::Nul)
			stored |= kTailNul;
		return stored;
	}
	void TakeStoredType(int64 stored)
	{
		type = type_code(stored);
		tail = !(stored & kTailKnown) ? Tail::Unknown
			: (stored & kTailNul)     ? Tail::Nul
									  : Tail::None;
	}

	// The attribute's exact bytes, when the row knows them.
	bool Bytes(std::string* bytes) const
	{
		if (tail == Tail::Unknown)
			return false;
		bytes->assign(value);
		if (tail == Tail::Nul)
			bytes->push_back('\0');
		return true;
	}
};

}  // namespace bekit
