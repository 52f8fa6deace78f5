#include "Message.h"

#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include <DataIO.h>
#include <EntryRef.h>
#include <Errors.h>
#include <String.h>

// Values are kept in memory exactly as they are flattened, so flattening is a copy; that
// needs a little-endian host, which every Linux target of this kit is.
static_assert(std::endian::native == std::endian::little, "bekit messages assume a little-endian host");

namespace {

constexpr char kMagic[4] = {'b', 'k', 'M', 'G'};
constexpr uint32 kVersion = 1;
constexpr size_t kHeaderSize = 20;
constexpr size_t kFieldHeaderSize = 12;
constexpr size_t kMaxFlattenedSize = 64u << 20;
constexpr uint32 kMaxFields = 65536;
constexpr size_t kMaxNameLength = 255;
constexpr int kMaxDepth = 32;

uint32 ReadU32(const char* p)
{
	uint32 v;
	std::memcpy(&v, p, 4);
	return v;
}

void WriteU32(char*& p, uint32 v)
{
	std::memcpy(p, &v, 4);
	p += 4;
}

// The one size a value of this type must have, or 0 when its size varies.
size_t FixedSizeOf(type_code type)
{
	switch (type) {
		case B_BOOL_TYPE:
		case B_INT8_TYPE:
		case B_UINT8_TYPE:
		case B_CHAR_TYPE:
			return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_POINTER_TYPE:
		case B_POINT_TYPE:
			return 8;
		case B_RECT_TYPE:
			return 16;
		default:
			return 0;
	}
}

// Ref value bytes: device (8), directory (8), name length (4), name, path length (4), path.
std::string EncodeRef(const entry_ref& ref)
{
	int64 device = int64(ref.device);
	int64 directory = int64(ref.directory);
	uint32 nameLength = ref.name ? uint32(std::strlen(ref.name)) : 0;
	const char* path = ref.bekit_directory_path();
	uint32 pathLength = uint32(std::strlen(path));
	std::string out;
	out.append(reinterpret_cast<const char*>(&device), 8);
	out.append(reinterpret_cast<const char*>(&directory), 8);
	out.append(reinterpret_cast<const char*>(&nameLength), 4);
	if (nameLength > 0)
		out.append(ref.name, nameLength);
	out.append(reinterpret_cast<const char*>(&pathLength), 4);
	out.append(path, pathLength);
	return out;
}

// Checks ref value bytes; fills `ref` when given.
bool DecodeRef(const char* data, size_t size, entry_ref* ref)
{
	if (size < 24)
		return false;
	int64 device;
	int64 directory;
	std::memcpy(&device, data, 8);
	std::memcpy(&directory, data + 8, 8);
	uint32 nameLength = ReadU32(data + 16);
	if (nameLength > size - 24)
		return false;
	const char* name = data + 20;
	uint32 pathLength = ReadU32(data + 20 + nameLength);
	if (pathLength != size - 24 - nameLength)
		return false;
	const char* path = name + nameLength + 4;
	// Names and paths are C strings once decoded.
	if (std::memchr(name, 0, nameLength) != nullptr || std::memchr(path, 0, pathLength) != nullptr)
		return false;
	if (ref != nullptr) {
		std::string leaf(name, nameLength);
		*ref = entry_ref(dev_t(device), ino_t(directory), nameLength > 0 ? leaf.c_str() : nullptr);
		ref->bekit_set_directory_path(std::string(path, pathLength).c_str());
	}
	return true;
}

// Code as 'abcd' when all four bytes are printable, else hex.
std::string CodeText(uint32 code)
{
	char chars[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
	bool printable = true;
	for (char c : chars)
		if (uint8(c) < 0x20 || uint8(c) > 0x7e)
			printable = false;
	char buffer[16];
	if (printable)
		std::snprintf(buffer, sizeof buffer, "'%c%c%c%c'", chars[0], chars[1], chars[2], chars[3]);
	else
		std::snprintf(buffer, sizeof buffer, "0x%08x", unsigned(code));
	return buffer;
}

// Type code as abcd (no quotes) when printable, else hex.
std::string TypeText(type_code type)
{
	std::string text = CodeText(type);
	if (text[0] == '\'')
		return text.substr(1, 4);
	return text;
}

std::string QuotedText(const char* data, size_t size)
{
	std::string out = "\"";
	for (size_t i = 0; i < size; i++) {
		unsigned char c = uint8(data[i]);
		switch (c) {
			case '"': out += "\\\""; break;
			case '\\': out += "\\\\"; break;
			case '\n': out += "\\n"; break;
			case '\t': out += "\\t"; break;
			case '\r': out += "\\r"; break;
			default:
				if (c < 0x20 || c == 0x7f) {
					char hex[8];
					std::snprintf(hex, sizeof hex, "\\x%02x", c);
					out += hex;
				} else {
					out += char(c);
				}
		}
	}
	return out + "\"";
}

}  // namespace

// --- fields

size_t BMessage::Field::SizeOf(size_t index) const
{
	size_t end = index + 1 < offsets.size() ? offsets[index + 1] : data.size();
	return end - offsets[index];
}

// --- construction

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 command) : what(command) {}

BMessage::BMessage(const BMessage& other) = default;

BMessage::~BMessage() = default;

BMessage& BMessage::operator=(const BMessage& other) = default;

// --- inspection

const BMessage::Field* BMessage::FindField(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (const Field& field : fFields)
		if (field.name == name)
			return &field;
	return nullptr;
}

BMessage::Field* BMessage::FindField(const char* name)
{
	return const_cast<Field*>(static_cast<const BMessage*>(this)->FindField(name));
}

int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : fFields)
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	return count;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr) {
		if (countFound != nullptr)
			*countFound = 0;
		return B_NAME_NOT_FOUND;
	}
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = int32(field->Count());
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (fixedSize != nullptr)
		*fixedSize = FixedSizeOf(field->type) != 0;
	return B_OK;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const Field& field : fFields) {
		if (type != B_ANY_TYPE && field.type != type)
			continue;
		if (seen++ != index)
			continue;
		if (nameFound != nullptr)
			*nameFound = field.name.c_str();
		if (typeFound != nullptr)
			*typeFound = field.type;
		if (countFound != nullptr)
			*countFound = int32(field.Count());
		return B_OK;
	}
	// No field of that type at all is a type problem; too few of them an index problem.
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
	int32* countFound) const
{
	const char* name = nullptr;
	status_t status = GetInfo(type, index, &name, typeFound, countFound);
	if (status == B_OK && nameFound != nullptr)
		*nameFound = const_cast<char*>(name);
	return status;
}

status_t BMessage::MakeEmpty()
{
	fFields.clear();
	return B_OK;
}

bool BMessage::bekit_Equals(const BMessage& other) const
{
	if (what != other.what || fFields.size() != other.fFields.size())
		return false;
	for (size_t i = 0; i < fFields.size(); i++) {
		const Field& a = fFields[i];
		const Field& b = other.fFields[i];
		if (a.name != b.name || a.type != b.type || a.offsets != b.offsets || a.data != b.data)
			return false;
	}
	return true;
}

// --- adding and replacing

status_t BMessage::AddValue(const char* name, type_code type, const void* data, size_t size)
{
	if (name == nullptr || *name == '\0' || std::strlen(name) > kMaxNameLength || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	if (size > kMaxFlattenedSize)
		return B_NO_MEMORY;
	Field* field = FindField(name);
	if (field != nullptr && field->type != type)
		return B_BAD_TYPE;
	if (field != nullptr && field->data.size() + size > kMaxFlattenedSize)
		return B_NO_MEMORY;
	if (field == nullptr) {
		fFields.push_back(Field{name, type, {}, {}});
		field = &fFields.back();
	}
	field->offsets.push_back(uint32(field->data.size()));
	const char* bytes = static_cast<const char*>(data);
	field->data.insert(field->data.end(), bytes, bytes + size);
	return B_OK;
}

status_t BMessage::ReplaceValue(const char* name, type_code type, int32 index, const void* data,
	size_t size)
{
	const void* old;
	size_t oldSize;
	status_t status = Locate(name, type, index, &old, &oldSize);
	if (status != B_OK)
		return status;
	Field* field = FindField(name);
	size_t start = field->offsets[size_t(index)];
	if (field->data.size() - oldSize + size > kMaxFlattenedSize)
		return B_NO_MEMORY;
	const char* bytes = static_cast<const char*>(data);
	field->data.erase(field->data.begin() + ptrdiff_t(start), field->data.begin() + ptrdiff_t(start + oldSize));
	field->data.insert(field->data.begin() + ptrdiff_t(start), bytes, bytes + size);
	int64 shift = int64(size) - int64(oldSize);
	for (size_t i = size_t(index) + 1; i < field->offsets.size(); i++)
		field->offsets[i] = uint32(int64(field->offsets[i]) + shift);
	return B_OK;
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return AddValue(name, B_STRING_TYPE, string, std::strlen(string) + 1);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
	return AddString(name, string.String());
}

status_t BMessage::AddBool(const char* name, bool value)
{
	uint8 byte = value ? 1 : 0;
	return AddValue(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::AddInt8(const char* name, int8 value)
{
	return AddValue(name, B_INT8_TYPE, &value, sizeof value);
}

status_t BMessage::AddInt16(const char* name, int16 value)
{
	return AddValue(name, B_INT16_TYPE, &value, sizeof value);
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
	return AddValue(name, B_INT32_TYPE, &value, sizeof value);
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
	return AddValue(name, B_INT64_TYPE, &value, sizeof value);
}

status_t BMessage::AddFloat(const char* name, float value)
{
	return AddValue(name, B_FLOAT_TYPE, &value, sizeof value);
}

status_t BMessage::AddDouble(const char* name, double value)
{
	return AddValue(name, B_DOUBLE_TYPE, &value, sizeof value);
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
	float v[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return AddValue(name, B_RECT_TYPE, v, sizeof v);
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	float v[2] = {point.x, point.y};
	return AddValue(name, B_POINT_TYPE, v, sizeof v);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string bytes = EncodeRef(*ref);
	return AddValue(name, B_REF_TYPE, bytes.data(), bytes.size());
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	ssize_t size = message->FlattenedSize();
	if (size < 0)
		return status_t(size);
	std::unique_ptr<char[]> buffer(new char[size_t(size)]);
	status_t status = message->Flatten(buffer.get(), size);
	if (status != B_OK)
		return status;
	return AddValue(name, B_MESSAGE_TYPE, buffer.get(), size_t(size));
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	uint64 value = uint64(reinterpret_cast<uintptr_t>(pointer));
	return AddValue(name, B_POINTER_TYPE, &value, sizeof value);
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool, int32)
{
	if (numBytes < 0 || (data == nullptr && numBytes > 0))
		return B_BAD_VALUE;
	if (!ValidValue(type, static_cast<const char*>(data), size_t(numBytes), 0))
		return B_BAD_VALUE;
	return AddValue(name, type, data, size_t(numBytes));
}

// --- removing

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name != name)
			continue;
		if (index < 0 || size_t(index) >= it->Count())
			return B_BAD_INDEX;
		if (it->Count() == 1) {
			fFields.erase(it);
			return B_OK;
		}
		size_t start = it->offsets[size_t(index)];
		size_t size = it->SizeOf(size_t(index));
		it->data.erase(it->data.begin() + ptrdiff_t(start), it->data.begin() + ptrdiff_t(start + size));
		it->offsets.erase(it->offsets.begin() + index);
		for (size_t i = size_t(index); i < it->offsets.size(); i++)
			it->offsets[i] -= uint32(size);
		return B_OK;
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name == name) {
			fFields.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

// --- finding

status_t BMessage::Locate(const char* name, type_code type, int32 index, const void** data,
	size_t* size) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->Count())
		return B_BAD_INDEX;
	*data = field->data.data() + field->offsets[size_t(index)];
	*size = field->SizeOf(size_t(index));
	return B_OK;
}

namespace {

template <typename T>
void CopyOut(const void* data, T* value)
{
	std::memcpy(value, data, sizeof(T));
}

}  // namespace

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	size_t size = 0;
	status_t status = Locate(name, B_STRING_TYPE, index, &data, &size);
	if (status == B_OK)
		*string = static_cast<const char*>(data);
	return status;
}

status_t BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const char* text;
	status_t status = FindString(name, index, &text);
	if (status == B_OK)
		string->SetTo(text);
	return status;
}

#define BEKIT_FIND_SCALAR(Name, Type, Code)                                                 \
	status_t BMessage::Find##Name(const char* name, Type* value) const                        \
	{                                                                                         \
		return Find##Name(name, 0, value);                                                    \
	}                                                                                         \
	status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const           \
	{                                                                                         \
		if (value == nullptr)                                                                 \
			return B_BAD_VALUE;                                                               \
		const void* data = nullptr;                                                           \
		size_t size = 0;                                                                      \
		status_t status = Locate(name, Code, index, &data, &size);                            \
		if (status == B_OK)                                                                   \
			CopyOut(data, value);                                                             \
		return status;                                                                        \
	}

BEKIT_FIND_SCALAR(Int8, int8, B_INT8_TYPE)
BEKIT_FIND_SCALAR(Int16, int16, B_INT16_TYPE)
BEKIT_FIND_SCALAR(Int32, int32, B_INT32_TYPE)
BEKIT_FIND_SCALAR(Int64, int64, B_INT64_TYPE)
BEKIT_FIND_SCALAR(Float, float, B_FLOAT_TYPE)
BEKIT_FIND_SCALAR(Double, double, B_DOUBLE_TYPE)

#undef BEKIT_FIND_SCALAR

status_t BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	size_t size = 0;
	status_t status = Locate(name, B_BOOL_TYPE, index, &data, &size);
	if (status == B_OK)
		*value = *static_cast<const uint8*>(data) != 0;
	return status;
}

status_t BMessage::FindRect(const char* name, BRect* rect) const
{
	return FindRect(name, 0, rect);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	if (rect == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	size_t size = 0;
	status_t status = Locate(name, B_RECT_TYPE, index, &data, &size);
	if (status == B_OK) {
		float v[4];
		std::memcpy(v, data, sizeof v);
		rect->Set(v[0], v[1], v[2], v[3]);
	}
	return status;
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const
{
	return FindPoint(name, 0, point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	if (point == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	size_t size = 0;
	status_t status = Locate(name, B_POINT_TYPE, index, &data, &size);
	if (status == B_OK) {
		float v[2];
		std::memcpy(v, data, sizeof v);
		point->Set(v[0], v[1]);
	}
	return status;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	size_t size = 0;
	status_t status = Locate(name, B_REF_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	entry_ref decoded;
	if (!DecodeRef(static_cast<const char*>(data), size, &decoded))
		return B_BAD_DATA;
	*ref = decoded;
	return B_OK;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	size_t size = 0;
	status_t status = Locate(name, B_MESSAGE_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	BMessage decoded;
	status = decoded.Unflatten(static_cast<const char*>(data), size);
	if (status == B_OK)
		*message = decoded;
	return status;
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindPointer(name, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	if (pointer == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	size_t size = 0;
	status_t status = Locate(name, B_POINTER_TYPE, index, &data, &size);
	if (status == B_OK) {
		uint64 value;
		CopyOut(data, &value);
		*pointer = reinterpret_cast<void*>(uintptr_t(value));
	}
	return status;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	if (data == nullptr)
		return B_BAD_VALUE;
	const void* found;
	size_t size;
	status_t status = Locate(name, type, index, &found, &size);
	if (status == B_OK) {
		*data = found;
		if (numBytes != nullptr)
			*numBytes = ssize_t(size);
	}
	return status;
}

// --- replacing

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return ReplaceValue(name, B_STRING_TYPE, index, string, std::strlen(string) + 1);
}

status_t BMessage::ReplaceString(const char* name, const BString& string)
{
	return ReplaceString(name, 0, string.String());
}

status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
	return ReplaceString(name, index, string.String());
}

#define BEKIT_REPLACE_SCALAR(Name, Type, Code)                                     \
	status_t BMessage::Replace##Name(const char* name, Type value)                   \
	{                                                                                \
		return Replace##Name(name, 0, value);                                        \
	}                                                                                \
	status_t BMessage::Replace##Name(const char* name, int32 index, Type value)      \
	{                                                                                \
		return ReplaceValue(name, Code, index, &value, sizeof value);                \
	}

BEKIT_REPLACE_SCALAR(Int8, int8, B_INT8_TYPE)
BEKIT_REPLACE_SCALAR(Int16, int16, B_INT16_TYPE)
BEKIT_REPLACE_SCALAR(Int32, int32, B_INT32_TYPE)
BEKIT_REPLACE_SCALAR(Int64, int64, B_INT64_TYPE)
BEKIT_REPLACE_SCALAR(Float, float, B_FLOAT_TYPE)
BEKIT_REPLACE_SCALAR(Double, double, B_DOUBLE_TYPE)

#undef BEKIT_REPLACE_SCALAR

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	uint8 byte = value ? 1 : 0;
	return ReplaceValue(name, B_BOOL_TYPE, index, &byte, 1);
}

status_t BMessage::ReplaceRect(const char* name, BRect rect)
{
	return ReplaceRect(name, 0, rect);
}

status_t BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
	float v[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return ReplaceValue(name, B_RECT_TYPE, index, v, sizeof v);
}

status_t BMessage::ReplacePoint(const char* name, BPoint point)
{
	return ReplacePoint(name, 0, point);
}

status_t BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
	float v[2] = {point.x, point.y};
	return ReplaceValue(name, B_POINT_TYPE, index, v, sizeof v);
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	return ReplaceRef(name, 0, ref);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string bytes = EncodeRef(*ref);
	return ReplaceValue(name, B_REF_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	ssize_t size = message->FlattenedSize();
	if (size < 0)
		return status_t(size);
	std::unique_ptr<char[]> buffer(new char[size_t(size)]);
	status_t status = message->Flatten(buffer.get(), size);
	if (status != B_OK)
		return status;
	return ReplaceValue(name, B_MESSAGE_TYPE, index, buffer.get(), size_t(size));
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return ReplacePointer(name, 0, pointer);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	uint64 value = uint64(reinterpret_cast<uintptr_t>(pointer));
	return ReplaceValue(name, B_POINTER_TYPE, index, &value, sizeof value);
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	if (numBytes < 0 || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	if (!ValidValue(type, static_cast<const char*>(data), size_t(numBytes), 0))
		return B_BAD_VALUE;
	return ReplaceValue(name, type, index, data, size_t(numBytes));
}

// --- presence

#define BEKIT_HAS(Name, Code)                                     \
	bool BMessage::Has##Name(const char* name, int32 index) const \
	{                                                             \
		return HasData(name, Code, index);                        \
	}

BEKIT_HAS(String, B_STRING_TYPE)
BEKIT_HAS(Bool, B_BOOL_TYPE)
BEKIT_HAS(Int8, B_INT8_TYPE)
BEKIT_HAS(Int16, B_INT16_TYPE)
BEKIT_HAS(Int32, B_INT32_TYPE)
BEKIT_HAS(Int64, B_INT64_TYPE)
BEKIT_HAS(Float, B_FLOAT_TYPE)
BEKIT_HAS(Double, B_DOUBLE_TYPE)
BEKIT_HAS(Rect, B_RECT_TYPE)
BEKIT_HAS(Point, B_POINT_TYPE)
BEKIT_HAS(Ref, B_REF_TYPE)
BEKIT_HAS(Message, B_MESSAGE_TYPE)
BEKIT_HAS(Pointer, B_POINTER_TYPE)

#undef BEKIT_HAS

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const void* data = nullptr;
	size_t size = 0;
	return Locate(name, type, index, &data, &size) == B_OK;
}

// --- flattening

ssize_t BMessage::FlattenedSize() const
{
	size_t size = kHeaderSize;
	for (const Field& field : fFields)
		size += kFieldHeaderSize + field.name.size() + 4 * field.Count() + field.data.size();
	if (size > kMaxFlattenedSize || fFields.size() > kMaxFields)
		return B_NO_MEMORY;
	return ssize_t(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	ssize_t needed = FlattenedSize();
	if (needed < 0)
		return status_t(needed);
	if (buffer == nullptr || size < needed)
		return B_BAD_VALUE;
	char* p = buffer;
	std::memcpy(p, kMagic, 4);
	p += 4;
	WriteU32(p, kVersion);
	WriteU32(p, uint32(needed));
	WriteU32(p, what);
	WriteU32(p, uint32(fFields.size()));
	for (const Field& field : fFields) {
		WriteU32(p, field.type);
		WriteU32(p, uint32(field.name.size()));
		WriteU32(p, uint32(field.Count()));
		std::memcpy(p, field.name.data(), field.name.size());
		p += field.name.size();
		for (size_t i = 0; i < field.Count(); i++) {
			uint32 length = uint32(field.SizeOf(i));
			WriteU32(p, length);
			if (field.type == B_POINTER_TYPE)
				std::memset(p, 0, length);
			else if (length > 0)
				std::memcpy(p, field.data.data() + field.offsets[i], length);
			p += length;
		}
	}
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	ssize_t needed = FlattenedSize();
	if (needed < 0)
		return status_t(needed);
	std::unique_ptr<char[]> buffer(new char[size_t(needed)]);
	status_t status = Flatten(buffer.get(), needed);
	if (status != B_OK)
		return status;
	size_t written = 0;
	status = stream->WriteExactly(buffer.get(), size_t(needed), &written);
	if (size != nullptr)
		*size = ssize_t(written);
	return status;
}

// Whether `size` bytes are a valid value of `type`: the rules Unflatten applies, which
// AddData and ReplaceData apply too, so a message never holds what it could not read back.
bool BMessage::ValidValue(type_code type, const char* data, size_t size, int depth)
{
	size_t fixed = FixedSizeOf(type);
	if (fixed != 0)
		return size == fixed;
	switch (type) {
		case B_STRING_TYPE:
			return size >= 1 && data[size - 1] == '\0';
		case B_REF_TYPE:
			return DecodeRef(data, size, nullptr);
		case B_MESSAGE_TYPE: {
			if (depth >= kMaxDepth)
				return false;
			// Only checked here, not built: the caller keeps the bytes, and a deep chain of
			// nested messages then costs no copy per level.
			return ParseFrom(data, size, depth + 1, nullptr) == B_OK;
		}
		default:
			return true;
	}
}

// Parses exactly one flattened message of `size` bytes into `into` (which is left alone
// on failure), or only checks it when `into` is null.
status_t BMessage::ParseFrom(const char* data, size_t size, int depth, BMessage* into)
{
	if (size < kHeaderSize)
		return B_BAD_DATA;
	if (std::memcmp(data, kMagic, 4) != 0 || ReadU32(data + 4) != kVersion)
		return B_NOT_A_MESSAGE;
	if (ReadU32(data + 8) != size)
		return B_BAD_DATA;
	uint32 code = ReadU32(data + 12);
	uint32 fieldCount = ReadU32(data + 16);
	if (fieldCount > kMaxFields)
		return B_BAD_DATA;

	std::vector<Field> fields;
	std::unordered_set<std::string_view> names;
	size_t at = kHeaderSize;
	for (uint32 f = 0; f < fieldCount; f++) {
		if (size - at < kFieldHeaderSize)
			return B_BAD_DATA;
		type_code type = ReadU32(data + at);
		uint32 nameLength = ReadU32(data + at + 4);
		uint32 count = ReadU32(data + at + 8);
		at += kFieldHeaderSize;
		if (type == B_ANY_TYPE || nameLength == 0 || nameLength > kMaxNameLength || count == 0)
			return B_BAD_DATA;
		// Every value takes at least its 4-byte length, so the count is bounded by what is left.
		if (size - at < nameLength || (size - at - nameLength) / 4 < count)
			return B_BAD_DATA;
		std::string_view name(data + at, nameLength);
		at += nameLength;
		if (name.find('\0') != std::string_view::npos || !names.insert(name).second)
			return B_BAD_DATA;

		Field field{into != nullptr ? std::string(name) : std::string(), type, {}, {}};
		if (into != nullptr)
			field.offsets.reserve(count);
		for (uint32 v = 0; v < count; v++) {
			if (size - at < 4)
				return B_BAD_DATA;
			uint32 length = ReadU32(data + at);
			at += 4;
			if (size - at < length)
				return B_BAD_DATA;
			const char* value = data + at;
			if (!ValidValue(type, value, length, depth))
				return B_BAD_DATA;
			at += length;
			if (into == nullptr)
				continue;
			field.offsets.push_back(uint32(field.data.size()));
			if (type == B_POINTER_TYPE)
				field.data.insert(field.data.end(), length, 0);
			else
				field.data.insert(field.data.end(), value, value + length);
		}
		if (into != nullptr)
			fields.push_back(std::move(field));
	}
	if (at != size)
		return B_BAD_DATA;
	if (into != nullptr) {
		into->what = code;
		into->fFields = std::move(fields);
	}
	return B_OK;
}

status_t BMessage::Unflatten(const char* flatBuffer)
{
	if (flatBuffer == nullptr) {
		what = 0;
		MakeEmpty();
		return B_BAD_VALUE;
	}
	// The caller vouches for the buffer: believe the size in its header.
	uint32 size = std::memcmp(flatBuffer, kMagic, 4) == 0 ? ReadU32(flatBuffer + 8) : 0;
	if (size < kHeaderSize) {
		what = 0;
		MakeEmpty();
		return B_NOT_A_MESSAGE;
	}
	return Unflatten(flatBuffer, size);
}

status_t BMessage::Unflatten(const char* flatBuffer, size_t size)
{
	what = 0;
	MakeEmpty();
	if (flatBuffer == nullptr)
		return B_BAD_VALUE;
	if (size < 12)
		return size >= 4 && std::memcmp(flatBuffer, kMagic, 4) != 0 ? B_NOT_A_MESSAGE : B_BAD_DATA;
	uint32 total = ReadU32(flatBuffer + 8);
	if (std::memcmp(flatBuffer, kMagic, 4) != 0 || ReadU32(flatBuffer + 4) != kVersion)
		return B_NOT_A_MESSAGE;
	if (total > size || total > kMaxFlattenedSize)
		return B_BAD_DATA;
	status_t status = ParseFrom(flatBuffer, total, 0, this);
	if (status != B_OK) {
		what = 0;
		MakeEmpty();
	}
	return status;
}

status_t BMessage::Unflatten(BDataIO* stream)
{
	what = 0;
	MakeEmpty();
	if (stream == nullptr)
		return B_BAD_VALUE;
	// The header says how long the message is, so nothing is read past its end and the
	// stream's size is never needed. The body is read in steps, so a forged size costs no
	// more memory than the bytes that really follow.
	char header[12];
	size_t got = 0;
	status_t status = stream->ReadExactly(header, sizeof header, &got);
	if (status != B_OK)
		return got == 0 && status == B_IO_ERROR ? B_NOT_A_MESSAGE : (status == B_IO_ERROR ? B_BAD_DATA : status);
	if (std::memcmp(header, kMagic, 4) != 0 || ReadU32(header + 4) != kVersion)
		return B_NOT_A_MESSAGE;
	uint32 total = ReadU32(header + 8);
	if (total < kHeaderSize || total > kMaxFlattenedSize)
		return B_BAD_DATA;
	std::vector<char> buffer(header, header + sizeof header);
	constexpr size_t kStep = 64 * 1024;
	while (buffer.size() < total) {
		size_t chunk = std::min(kStep, size_t(total) - buffer.size());
		size_t start = buffer.size();
		buffer.resize(start + chunk);
		status = stream->ReadExactly(buffer.data() + start, chunk, &got);
		if (status != B_OK)
			return status == B_IO_ERROR ? B_BAD_DATA : status;
	}
	status = ParseFrom(buffer.data(), buffer.size(), 0, this);
	if (status != B_OK) {
		what = 0;
		MakeEmpty();
	}
	return status;
}

// --- printing

void BMessage::PrintToStream() const
{
	// One dump is many writes; holding the stream keeps another thread's console lines
	// from landing in the middle of it.
	flockfile(stdout);
	Print(0);
	std::fflush(stdout);
	funlockfile(stdout);
}

void BMessage::Print(int depth) const
{
	const std::string indent(size_t(depth) * 8, ' ');
	const std::string inner(size_t(depth + 1) * 8, ' ');
	std::printf("BMessage(%s) {\n", CodeText(what).c_str());
	for (const Field& field : fFields) {
		for (size_t i = 0; i < field.Count(); i++) {
			const char* data = field.data.data() + field.offsets[i];
			size_t size = field.SizeOf(i);
			std::printf("%s%s (%s)[%zu] = ", inner.c_str(), field.name.c_str(),
				TypeText(field.type).c_str(), i);
			switch (field.type) {
				case B_STRING_TYPE:
					std::printf("%s\n", QuotedText(data, size - 1).c_str());
					break;
				case B_BOOL_TYPE:
					std::printf("%s\n", data[0] ? "true" : "false");
					break;
				case B_INT8_TYPE:
					std::printf("%d\n", int(int8(data[0])));
					break;
				case B_INT16_TYPE: {
					int16 v;
					std::memcpy(&v, data, 2);
					std::printf("%d\n", int(v));
					break;
				}
				case B_INT32_TYPE: {
					int32 v;
					std::memcpy(&v, data, 4);
					std::printf("%d\n", int(v));
					break;
				}
				case B_INT64_TYPE: {
					int64 v;
					std::memcpy(&v, data, 8);
					std::printf("%lld\n", (long long)v);
					break;
				}
				case B_UINT8_TYPE:
				case B_UINT16_TYPE:
				case B_UINT32_TYPE:
				case B_UINT64_TYPE: {
					uint64 v = 0;
					std::memcpy(&v, data, size);
					std::printf("%llu\n", (unsigned long long)v);
					break;
				}
				case B_FLOAT_TYPE: {
					float v;
					std::memcpy(&v, data, 4);
					std::printf("%g\n", double(v));
					break;
				}
				case B_DOUBLE_TYPE: {
					double v;
					std::memcpy(&v, data, 8);
					std::printf("%.15g\n", v);
					break;
				}
				case B_RECT_TYPE: {
					float v[4];
					std::memcpy(v, data, sizeof v);
					std::printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", double(v[0]), double(v[1]),
						double(v[2]), double(v[3]));
					break;
				}
				case B_POINT_TYPE: {
					float v[2];
					std::memcpy(v, data, sizeof v);
					std::printf("BPoint(x:%.1f, y:%.1f)\n", double(v[0]), double(v[1]));
					break;
				}
				case B_REF_TYPE: {
					entry_ref ref;
					DecodeRef(data, size, &ref);
					std::printf("entry_ref(device:%lld, directory:%lld, name:%s, path:%s)\n",
						(long long)ref.device, (long long)ref.directory,
						ref.name ? QuotedText(ref.name, std::strlen(ref.name)).c_str() : "null",
						QuotedText(ref.bekit_directory_path(), std::strlen(ref.bekit_directory_path())).c_str());
					break;
				}
				case B_MESSAGE_TYPE: {
					BMessage nested;
					nested.Unflatten(data, size);
					nested.Print(depth + 1);
					break;
				}
				case B_POINTER_TYPE: {
					uint64 v;
					std::memcpy(&v, data, 8);
					std::printf("0x%llx\n", (unsigned long long)v);
					break;
				}
				default: {
					std::printf("(%zu bytes)", size);
					for (size_t b = 0; b < size && b < 32; b++)
						std::printf(" %02x", unsigned(uint8(data[b])));
					std::printf("%s\n", size > 32 ? " ..." : "");
					break;
				}
			}
		}
	}
	std::printf("%s}\n", indent.c_str());
}
