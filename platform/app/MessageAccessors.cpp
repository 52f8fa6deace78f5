/*
 * Turns typed values into field bytes and back, so that one add, one find and one replace routine
 * serve the whole family of typed accessors. A codec names the type code and does the conversion;
 * AddAs and ReplaceAs hand it a callback that stores the bytes in the message, and FindAs locates
 * the bytes before the codec reads them. The macros then stamp out the public methods from a list
 * of names. The BString forms at the end go through the plain string ones.
 */
#include "Message.h"

#include <cstring>
#include <memory>
#include <string>

#include <EntryRef.h>
#include <Errors.h>
#include <String.h>

#include "MessageFormat.h"

namespace {

// A codec says how values of one C++ type live in a field: the type code, the bytes a
// value becomes (handed to `store`, which answers the status) and how bytes read back.

template <typename T, type_code Code> struct ScalarCodec {
	using In = T;
	using Out = T;
	static constexpr type_code kType = Code;
	// `store` gets a pointer to the local parameter, so it must copy the bytes before it returns,
	// as AddValue and ReplaceValue do.
	template <typename Store> static status_t Encode(T value, Store&& store)
	{
		return store(&value, sizeof value);
	}
	static status_t Decode(const void* data, size_t, T* value)
	{
		// Copied rather than read through a T pointer, since the field holds plain chars. The size
		// goes unread: this relies on a field of this type code holding values of exactly
		// sizeof(T) bytes.
		std::memcpy(value, data, sizeof(T));
		return B_OK;
	}
};

using Int8Codec = ScalarCodec<int8, B_INT8_TYPE>;
using Int16Codec = ScalarCodec<int16, B_INT16_TYPE>;
using Int32Codec = ScalarCodec<int32, B_INT32_TYPE>;
using Int64Codec = ScalarCodec<int64, B_INT64_TYPE>;
using FloatCodec = ScalarCodec<float, B_FLOAT_TYPE>;
using DoubleCodec = ScalarCodec<double, B_DOUBLE_TYPE>;

struct BoolCodec {
	using In = bool;
	using Out = bool;
	static constexpr type_code kType = B_BOOL_TYPE;
	template <typename Store> static status_t Encode(bool value, Store&& store)
	{
		// Stored as one byte, 0 or 1, whatever size bool has on the platform.
		uint8 byte = value ? 1 : 0;
		return store(&byte, 1);
	}
	// A nonzero byte reads as true, so a 2 that came in as raw data still gives a proper bool.
	static status_t Decode(const void* data, size_t, bool* value)
	{
		*value = *static_cast<const uint8*>(data) != 0;
		return B_OK;
	}
};

struct RectCodec {
	using In = BRect;
	using Out = BRect;
	static constexpr type_code kType = B_RECT_TYPE;
	template <typename Store> static status_t Encode(BRect rect, Store&& store)
	{
		// Left, top, right, bottom is the stored order, 16 bytes in all; Decode must read the same
		// order, and changing it would misread messages already flattened.
		float v[4] = {rect.left, rect.top, rect.right, rect.bottom};
		return store(v, sizeof v);
	}
	static status_t Decode(const void* data, size_t, BRect* rect)
	{
		float v[4];
		std::memcpy(v, data, sizeof v);
		rect->Set(v[0], v[1], v[2], v[3]);
		return B_OK;
	}
};

struct PointCodec {
	using In = BPoint;
	using Out = BPoint;
	static constexpr type_code kType = B_POINT_TYPE;
	template <typename Store> static status_t Encode(BPoint point, Store&& store)
	{
		float v[2] = {point.x, point.y};
		return store(v, sizeof v);
	}
	static status_t Decode(const void* data, size_t, BPoint* point)
	{
		float v[2];
		std::memcpy(v, data, sizeof v);
		point->Set(v[0], v[1]);
		return B_OK;
	}
};

// Found strings point into the message (valid until it next changes).
struct StringCodec {
	using In = const char*;
	using Out = const char*;
	static constexpr type_code kType = B_STRING_TYPE;
	template <typename Store> static status_t Encode(const char* string, Store&& store)
	{
		if (string == nullptr)
			return B_BAD_VALUE;
		// The terminator is stored too: "abc" takes 4 bytes. Decode relies on it, as it hands out
		// the stored bytes as a C string without a copy.
		return store(string, std::strlen(string) + 1);
	}
	static status_t Decode(const void* data, size_t, const char** string)
	{
		*string = static_cast<const char*>(data);
		return B_OK;
	}
};

struct RefCodec {
	using In = const entry_ref*;
	using Out = entry_ref;
	static constexpr type_code kType = B_REF_TYPE;
	template <typename Store> static status_t Encode(const entry_ref* ref, Store&& store)
	{
		if (ref == nullptr)
			return B_BAD_VALUE;
		std::string bytes = bekit::message_format::EncodeRef(*ref);
		return store(bytes.data(), bytes.size());
	}
	static status_t Decode(const void* data, size_t size, entry_ref* ref)
	{
		// Decoded into a local first, so a ref that fails to decode leaves the caller's as it was.
		entry_ref decoded;
		if (!bekit::message_format::DecodeRef(static_cast<const char*>(data), size, &decoded))
			return B_BAD_DATA;
		*ref = decoded;
		return B_OK;
	}
};

// A nested message is kept flattened; finding it unflattens a copy.
struct MessageCodec {
	using In = const BMessage*;
	using Out = BMessage;
	static constexpr type_code kType = B_MESSAGE_TYPE;
	template <typename Store> static status_t Encode(const BMessage* message, Store&& store)
	{
		if (message == nullptr)
			return B_BAD_VALUE;
		// Negative means an error code, such as B_NO_MEMORY for a message over the size or field
		// limit, and is passed on as the status.
		ssize_t size = message->FlattenedSize();
		if (size < 0)
			return status_t(size);
		std::unique_ptr<char[]> buffer(new char[size_t(size)]);
		// Flatten writes zeros for pointer fields, so a pointer inside a nested message comes back
		// as null even within the same program.
		status_t status = message->Flatten(buffer.get(), size);
		if (status != B_OK)
			return status;
		return store(buffer.get(), size_t(size));
	}
	static status_t Decode(const void* data, size_t size, BMessage* message)
	{
		// Unflatten empties its target before it parses; working on a local keeps the caller's
		// message whole when the bytes are bad.
		BMessage decoded;
		status_t status = decoded.Unflatten(static_cast<const char*>(data), size);
		if (status == B_OK)
			*message = decoded;
		return status;
	}
};

struct PointerCodec {
	using In = const void*;
	using Out = void*;
	static constexpr type_code kType = B_POINTER_TYPE;
	template <typename Store> static status_t Encode(const void* pointer, Store&& store)
	{
		// Widened to 64 bits, so the stored value is 8 bytes even where pointers have 4.
		uint64 value = uint64(reinterpret_cast<uintptr_t>(pointer));
		return store(&value, sizeof value);
	}
	static status_t Decode(const void* data, size_t, void** pointer)
	{
		uint64 value;
		std::memcpy(&value, data, sizeof value);
		*pointer = reinterpret_cast<void*>(uintptr_t(value));
		return B_OK;
	}
};

}  // namespace

// --- one implementation per family

template <typename Codec> status_t BMessage::AddAs(const char* name, typename Codec::In value)
{
	// Encode runs first and may refuse the value, for example a null string; AddValue is then not
	// reached and the message stays unchanged. ValidValue is not consulted on this path, so the
	// codec itself must produce bytes that fit its type.
	return Codec::Encode(value,
		[&](const void* data, size_t size) { return AddValue(name, Codec::kType, data, size); });
}

template <typename Codec>
status_t BMessage::FindAs(const char* name, int32 index, typename Codec::Out* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	size_t size = 0;
	// The type must match exactly, without conversion: FindInt64 on an int32 field gives
	// B_BAD_TYPE.
	status_t status = Locate(name, Codec::kType, index, &data, &size);
	if (status != B_OK)
		return status;
	return Codec::Decode(data, size, value);
}

template <typename Codec>
status_t BMessage::ReplaceAs(const char* name, int32 index, typename Codec::In value)
{
	// Replaces only a value that exists: a missing name or an index past the end comes back as an
	// error from ReplaceValue, and nothing is added. A null string is refused before the name is
	// even looked up.
	return Codec::Encode(value, [&](const void* data, size_t size) {
		return ReplaceValue(name, Codec::kType, index, data, size);
	});
}

// --- the typed accessors, one row per type

// Each row makes AddName, FindName (two), ReplaceName (two) and HasName.
#define BEKIT_MESSAGE_TYPES(X)                                                                     \
	X(String)                                                                                      \
	X(Bool)                                                                                        \
	X(Int8)                                                                                        \
	X(Int16)                                                                                       \
	X(Int32)                                                                                       \
	X(Int64)                                                                                       \
	X(Float)                                                                                       \
	X(Double)                                                                                      \
	X(Rect)                                                                                        \
	X(Point)                                                                                       \
	X(Ref)                                                                                         \
	X(Message)                                                                                     \
	X(Pointer)

// `Name##Codec` ties a row to its codec, so X(Int32) uses Int32Codec; a new type needs a codec
// named that way as well as a row. Has checks only name, type and index, so a ref or nested
// message that it reports may still fail to decode.
#define BEKIT_MESSAGE_ACCESSORS(Name)                                                              \
	status_t BMessage::Add##Name(const char* name, Name##Codec::In value)                          \
	{                                                                                              \
		return AddAs<Name##Codec>(name, value);                                                    \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, Name##Codec::Out* value) const                 \
	{                                                                                              \
		return FindAs<Name##Codec>(name, 0, value);                                                \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, int32 index, Name##Codec::Out* value) const    \
	{                                                                                              \
		return FindAs<Name##Codec>(name, index, value);                                            \
	}                                                                                              \
	status_t BMessage::Replace##Name(const char* name, Name##Codec::In value)                      \
	{                                                                                              \
		return ReplaceAs<Name##Codec>(name, 0, value);                                             \
	}                                                                                              \
	status_t BMessage::Replace##Name(const char* name, int32 index, Name##Codec::In value)         \
	{                                                                                              \
		return ReplaceAs<Name##Codec>(name, index, value);                                         \
	}                                                                                              \
	bool BMessage::Has##Name(const char* name, int32 index) const                                  \
	{                                                                                              \
		return HasData(name, Name##Codec::kType, index);                                           \
	}

BEKIT_MESSAGE_TYPES(BEKIT_MESSAGE_ACCESSORS)

#undef BEKIT_MESSAGE_ACCESSORS
#undef BEKIT_MESSAGE_TYPES

// --- BString forms of the string accessors

status_t BMessage::AddString(const char* name, const BString& string)
{
	// String() selects the const char* form; passing the BString itself would call this method
	// again. Text after an embedded zero byte is not stored, as the codec measures with strlen.
	return AddString(name, string.String());
}

status_t BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// `text` points into the message; the caller's string is set only on success.
	const char* text;
	status_t status = FindString(name, index, &text);
	if (status == B_OK)
		string->SetTo(text);
	return status;
}

status_t BMessage::ReplaceString(const char* name, const BString& string)
{
	return ReplaceString(name, 0, string.String());
}

status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
	return ReplaceString(name, index, string.String());
}
