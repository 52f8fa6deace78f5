#include "Message.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include <DataIO.h>
#include <Errors.h>

#include "MessageFormat.h"
#include "TypeTable.h"

// Flattening is a copy of each field's bytes because values are kept as they are
// flattened; that needs a little-endian host, which every Linux target of this kit is.
static_assert(std::endian::native == std::endian::little,
	"bekit messages assume a little-endian host");

using namespace bekit::message_format;
using bekit::FixedSizeOf;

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
		case B_STRING_TYPE: return size >= 1 && data[size - 1] == '\0';
		case B_REF_TYPE: return DecodeRef(data, size, nullptr);
		case B_MESSAGE_TYPE: {
			if (depth >= kMaxDepth)
				return false;
			// Only checked here, not built: the caller keeps the bytes, and a deep chain of
			// nested messages then costs no copy per level.
			return ParseFrom(data, size, depth + 1, nullptr) == B_OK;
		}
		default: return true;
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
		return got == 0 && status == B_IO_ERROR ? B_NOT_A_MESSAGE
												: (status == B_IO_ERROR ? B_BAD_DATA : status);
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
