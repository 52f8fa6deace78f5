// BMessage: a 32-bit code and named, typed fields, each holding one or more values in the
// order they were added. Fields keep the order in which their names were first added.
//
// Lookup rules. A Find* on a name that exists with another type counts as absent: it answers
// B_BAD_TYPE and leaves the out-value untouched; a missing name answers B_NAME_NOT_FOUND and
// an index past the last value B_BAD_INDEX. Adding a value of another type to an existing
// name answers B_BAD_TYPE and changes nothing. Pointers returned by Find (strings, data)
// stay valid until the message is next changed.
//
// Pointers (B_POINTER_TYPE) mean nothing outside this process: Flatten writes every
// pointer value as 0, and Unflatten reads every pointer value as nullptr.
//
// Flattened format (all integers little-endian, offsets in bytes):
//
//   offset  size  content
//   0       4     magic "bkMG"
//   4       4     format version, 1
//   8       4     total size of the flattened message, header included
//   12      4     what
//   16      4     number of fields F
//   20      ...   F fields, in order:
//     +0    4       type code
//     +4    4       name length N (1..255, no NUL byte in the name)
//     +8    4       value count C (at least 1)
//     +12   N       name bytes (not terminated)
//     ...           C values, each: 4-byte length L, then L bytes
//
//   Value bytes by type: B_STRING_TYPE the text and one terminating NUL (L >= 1, last byte
//   NUL); B_BOOL_TYPE and B_INT8_TYPE 1 byte, B_INT16_TYPE 2, B_INT32_TYPE and B_FLOAT_TYPE 4,
//   B_INT64_TYPE, B_DOUBLE_TYPE and B_POINTER_TYPE 8, B_POINT_TYPE 8 (x, y floats),
//   B_RECT_TYPE 16 (left, top, right, bottom floats); B_MESSAGE_TYPE a whole flattened
//   message; B_REF_TYPE: 8 device, 8 directory, 4 name length, the name, 4 directory-path
//   length, the host path of the directory (no terminators; name length 0 is a ref without
//   a name); any other type code: raw bytes.
//
// Unflatten checks every count and length against the bytes that remain before it
// allocates, rejects a total size above 64 MiB, more than 65536 fields, repeated field
// names, wrong value sizes and nesting deeper than 32 messages, and leaves the message
// empty (what = 0, no fields) whenever it fails.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

#include <Point.h>
#include <Rect.h>

class BDataIO;
class BString;
struct entry_ref;

class BMessage {
public:
	uint32 what;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	virtual ~BMessage();
	BMessage& operator=(const BMessage& other);

	// --- inspection
	// Names of fields of `type` (B_ANY_TYPE: all fields).
	int32 CountNames(type_code type) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	// The `index`-th field of `type` (B_ANY_TYPE: of any type), in field order.
	status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
		int32* countFound = nullptr) const;
	status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
		int32* countFound = nullptr) const;
	bool IsEmpty() const { return fFields.empty(); }
	status_t MakeEmpty();

	// Code as four characters when printable (else hex), then one line per value:
	//   BMessage('play') {
	//           playerAppSig (CSTR)[0] = "application/x-vnd.marcone-soundplay"
	//           count (LONG)[0] = 3
	//   }
	// Strings are quoted (with \" \\ \n \t \r \xNN escapes), bools true/false, numbers in
	// decimal, rects BRect(l:.., t:.., r:.., b:..), points BPoint(x:.., y:..), refs
	// entry_ref(device:.., directory:.., name:"..", path:".."), pointers in hex, other types
	// "(N bytes)" and up to 32 bytes in hex. Nested messages are printed inline, indented
	// one more level.
	void PrintToStream() const;

	// --- adding
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const BString& string);
	status_t AddBool(const char* name, bool value);
	status_t AddInt8(const char* name, int8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddRect(const char* name, BRect rect);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddMessage(const char* name, const BMessage* message);
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);

	// --- removing
	// Removes one value; the later ones move down; the field goes with its last value.
	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);

	// --- finding
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, BString* string) const;
	status_t FindString(const char* name, int32 index, BString* string) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	// B_ANY_TYPE matches a field of any type.
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;

	// --- replacing a value in place (same rules as Find for a missing name or index)
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceString(const char* name, const BString& string);
	status_t ReplaceString(const char* name, int32 index, const BString& string);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceBool(const char* name, int32 index, bool value);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt8(const char* name, int32 index, int8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt16(const char* name, int32 index, int16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceInt64(const char* name, int32 index, int64 value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceFloat(const char* name, int32 index, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplaceDouble(const char* name, int32 index, double value);
	status_t ReplaceRect(const char* name, BRect rect);
	status_t ReplaceRect(const char* name, int32 index, BRect rect);
	status_t ReplacePoint(const char* name, BPoint point);
	status_t ReplacePoint(const char* name, int32 index, BPoint point);
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
	status_t ReplaceMessage(const char* name, const BMessage* message);
	status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplacePointer(const char* name, int32 index, const void* pointer);
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);

	// --- presence
	bool HasString(const char* name, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasInt8(const char* name, int32 index = 0) const;
	bool HasInt16(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasFloat(const char* name, int32 index = 0) const;
	bool HasDouble(const char* name, int32 index = 0) const;
	bool HasRect(const char* name, int32 index = 0) const;
	bool HasPoint(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;
	bool HasData(const char* name, type_code type, int32 index = 0) const;

	// --- flattening (format above)
	ssize_t FlattenedSize() const;
	// B_BAD_VALUE when `size` is smaller than FlattenedSize().
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
	// Reads the size from the header and trusts the caller that the buffer holds that many
	// bytes; prefer the bounded form for bytes from outside.
	status_t Unflatten(const char* flatBuffer);
	status_t Unflatten(const char* flatBuffer, size_t size);
	// Reads exactly one flattened message from the stream's current position.
	status_t Unflatten(BDataIO* stream);

	// True when both have the same code and the same fields, types and values in order.
	bool bekit_Equals(const BMessage& other) const;

private:
	struct Field {
		std::string name;
		type_code type;
		std::vector<char> data;       // every value's bytes, back to back
		std::vector<uint32> offsets;  // start of each value in data
		size_t Count() const { return offsets.size(); }
		size_t SizeOf(size_t index) const;
	};

	const Field* FindField(const char* name) const;
	Field* FindField(const char* name);
	status_t Locate(const char* name, type_code type, int32 index, const void** data,
		size_t* size) const;
	status_t AddValue(const char* name, type_code type, const void* data, size_t size);
	status_t ReplaceValue(const char* name, type_code type, int32 index, const void* data,
		size_t size);
	// The typed accessors' one implementation per family; a codec says how its values are
	// stored (MessageAccessors.cpp).
	template <typename Codec> status_t AddAs(const char* name, typename Codec::In value);
	template <typename Codec>
	status_t FindAs(const char* name, int32 index, typename Codec::Out* value) const;
	template <typename Codec>
	status_t ReplaceAs(const char* name, int32 index, typename Codec::In value);
	static status_t ParseFrom(const char* data, size_t size, int depth, BMessage* into);
	static bool ValidValue(type_code type, const char* data, size_t size, int depth);
	void Print(int depth) const;

	std::vector<Field> fFields;
};
