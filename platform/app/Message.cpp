/*
 * Stores a message as a list of named, typed fields, in the order they were added. A field packs
 * its values end to end in one byte buffer and notes where each begins, so values of differing
 * sizes can share it. Adding checks limits and then appends; finding and replacing go through
 * Locate, which turns name, type and index into a place in that buffer. Found data is not copied,
 * so a pointer handed out holds only until the message next changes.
 */
#include "Message.h"

#include <cstring>

#include <Errors.h>

#include "MessageFormat.h"
#include "TypeTable.h"

using namespace bekit::message_format;

// --- fields

size_t BMessage::Field::SizeOf(size_t index) const
{
	// A value ends where the next begins, the last one at the end of the data: offsets 0, 4, 10
	// with 15 bytes give sizes 4, 6 and 5.
	size_t end = index + 1 < offsets.size() ? offsets[index + 1] : data.size();
	return end - offsets[index];
}

// --- construction

BMessage::BMessage() : what(0)
{}

BMessage::BMessage(uint32 command) : what(command)
{}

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
		// A missing name still answers a count of 0, while typeFound is left as it was.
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
		*fixedSize = bekit::FixedSizeOf(field->type) != 0;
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
		// `index` counts matching fields only. With fields int32 a, string b, int32 c, asking for
		// int32 at index 1 passes a (seen becomes 1), skips b by type and stops at c.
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
		// Compared place by place, so the same fields added in another order do not count as
		// equal.
		const Field& a = fFields[i];
		const Field& b = other.fFields[i];
		if (a.name != b.name || a.type != b.type || a.offsets != b.offsets || a.data != b.data)
			return false;
	}
	return true;
}

// --- storing values

status_t BMessage::AddValue(const char* name, type_code type, const void* data, size_t size)
{
	if (name == nullptr || *name == '\0' || std::strlen(name) > kMaxNameLength
		|| type == B_ANY_TYPE)
		return B_BAD_VALUE;
	// Tested on its own first, so that the sum below cannot wrap around for a huge size.
	if (size > kMaxFlattenedSize)
		return B_NO_MEMORY;
	Field* field = FindField(name);
	if (field != nullptr && field->type != type)
		return B_BAD_TYPE;
	if (field != nullptr && field->data.size() + size > kMaxFlattenedSize)
		return B_NO_MEMORY;
	// The new field is made only after the checks, so a refused value leaves no empty field
	// behind.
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
	field->data.erase(field->data.begin() + ptrdiff_t(start),
		field->data.begin() + ptrdiff_t(start + oldSize));
	field->data.insert(field->data.begin() + ptrdiff_t(start), bytes, bytes + size);
	// Values after the replaced one move by the size difference, which is negative when it
	// shrinks. With offsets 0, 4, 10, replacing the 6 bytes at index 1 by 9 gives a shift of 3 and
	// offsets 0, 4, 13.
	int64 shift = int64(size) - int64(oldSize);
	for (size_t i = size_t(index) + 1; i < field->offsets.size(); i++)
		field->offsets[i] = uint32(int64(field->offsets[i]) + shift);
	return B_OK;
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool, int32)
{
	// Null data passes only as an empty value, and ValidValue then decides whether the type may be
	// empty: a string may not, as it needs its terminator.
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
		// The last value takes the field with it, since ParseFrom refuses a field with no values.
		if (it->Count() == 1) {
			fFields.erase(it);
			return B_OK;
		}
		size_t start = it->offsets[size_t(index)];
		size_t size = it->SizeOf(size_t(index));
		it->data.erase(it->data.begin() + ptrdiff_t(start),
			it->data.begin() + ptrdiff_t(start + size));
		it->offsets.erase(it->offsets.begin() + index);
		// The entry now at `index` is the next value, so the loop starts there. Removing the 6
		// bytes at index 1 from offsets 0, 4, 10 leaves 0, 10 and then 0, 4.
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
	// B_ANY_TYPE matches whatever the field holds. The checks run name, type, index, so a wrong
	// type is reported even if the index is out of range too.
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->Count())
		return B_BAD_INDEX;
	*data = field->data.data() + field->offsets[size_t(index)];
	*size = field->SizeOf(size_t(index));
	return B_OK;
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

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	// B_ANY_TYPE is refused here because Locate would let it match a field of whatever type, and
	// the bytes could not be checked against that field's real type.
	if (numBytes < 0 || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	if (!ValidValue(type, static_cast<const char*>(data), size_t(numBytes), 0))
		return B_BAD_VALUE;
	return ReplaceValue(name, type, index, data, size_t(numBytes));
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const void* data = nullptr;
	size_t size = 0;
	return Locate(name, type, index, &data, &size) == B_OK;
}
