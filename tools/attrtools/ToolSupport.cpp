#include "ToolSupport.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Errors.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_info.h>

namespace attrtools {

namespace {

struct TypeNameEntry {
	const char* name;
	type_code type;
};

const TypeNameEntry kTypes[] = {
	{"string", B_STRING_TYPE},
	{"mime", B_MIME_STRING_TYPE},
	{"int32", B_INT32_TYPE},
	{"int64", B_INT64_TYPE},
	{"uint32", B_UINT32_TYPE},
	{"uint64", B_UINT64_TYPE},
	{"float", B_FLOAT_TYPE},
	{"double", B_DOUBLE_TYPE},
	{"bool", B_BOOL_TYPE},
};

template <typename T>
std::string Bytes(T value)
{
	return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Read(const std::string& bytes, T* value)
{
	if (bytes.size() != sizeof(T))
		return false;
	memcpy(value, bytes.data(), sizeof(T));
	return true;
}

}  // namespace

bool TypeFromName(const std::string& name, type_code* type)
{
	for (const TypeNameEntry& entry : kTypes)
		if (name == entry.name) {
			*type = entry.type;
			return true;
		}
	return false;
}

std::string TypeName(type_code type)
{
	if (type == B_MIME_TYPE)
		return "mime";
	for (const TypeNameEntry& entry : kTypes)
		if (entry.type == type)
			return entry.name;
	char text[16];
	char c[4] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
	bool printable = true;
	for (char ch : c)
		printable = printable && ch >= 0x20 && ch < 0x7f;
	if (printable)
		snprintf(text, sizeof text, "'%c%c%c%c'", c[0], c[1], c[2], c[3]);
	else
		snprintf(text, sizeof text, "0x%08" PRIx32, type);
	return text;
}

bool EncodeValue(type_code type, const std::string& text, std::string* bytes)
{
	const char* start = text.c_str();
	char* end = nullptr;
	errno = 0;
	switch (type) {
		case B_STRING_TYPE:
		case B_MIME_STRING_TYPE:
		case B_MIME_TYPE:
			*bytes = text;
			bytes->push_back('\0');
			return true;
		case B_INT32_TYPE: {
			long long v = strtoll(start, &end, 0);
			if (end == start || *end || errno || v < INT32_MIN || v > INT32_MAX)
				return false;
			*bytes = Bytes(int32(v));
			return true;
		}
		case B_UINT32_TYPE: {
			unsigned long long v = strtoull(start, &end, 0);
			if (end == start || *end || errno || v > UINT32_MAX || text[0] == '-')
				return false;
			*bytes = Bytes(uint32(v));
			return true;
		}
		case B_INT64_TYPE: {
			long long v = strtoll(start, &end, 0);
			if (end == start || *end || errno)
				return false;
			*bytes = Bytes(int64(v));
			return true;
		}
		case B_UINT64_TYPE: {
			unsigned long long v = strtoull(start, &end, 0);
			if (end == start || *end || errno || text[0] == '-')
				return false;
			*bytes = Bytes(uint64(v));
			return true;
		}
		case B_FLOAT_TYPE: {
			float v = strtof(start, &end);
			if (end == start || *end || errno)
				return false;
			*bytes = Bytes(v);
			return true;
		}
		case B_DOUBLE_TYPE: {
			double v = strtod(start, &end);
			if (end == start || *end || errno)
				return false;
			*bytes = Bytes(v);
			return true;
		}
		case B_BOOL_TYPE:
			if (text == "true" || text == "1")
				*bytes = std::string(1, '\1');
			else if (text == "false" || text == "0")
				*bytes = std::string(1, '\0');
			else
				return false;
			return true;
		default:
			return false;
	}
}

std::string FormatValue(type_code type, const std::string& bytes)
{
	char text[64];
	switch (type) {
		case B_STRING_TYPE:
		case B_MIME_STRING_TYPE:
		case B_MIME_TYPE:
			if (!bytes.empty() && bytes.back() == '\0')
				return bytes.substr(0, bytes.size() - 1);
			return bytes;
		case B_INT32_TYPE: {
			int32 v;
			if (!Read(bytes, &v)) break;
			snprintf(text, sizeof text, "%" PRId32, v);
			return text;
		}
		case B_UINT32_TYPE: {
			uint32 v;
			if (!Read(bytes, &v)) break;
			snprintf(text, sizeof text, "%" PRIu32, v);
			return text;
		}
		case B_INT64_TYPE: {
			int64 v;
			if (!Read(bytes, &v)) break;
			snprintf(text, sizeof text, "%" PRId64, v);
			return text;
		}
		case B_UINT64_TYPE: {
			uint64 v;
			if (!Read(bytes, &v)) break;
			snprintf(text, sizeof text, "%" PRIu64, v);
			return text;
		}
		case B_FLOAT_TYPE: {
			float v;
			if (!Read(bytes, &v)) break;
			snprintf(text, sizeof text, "%g", double(v));
			return text;
		}
		case B_DOUBLE_TYPE: {
			double v;
			if (!Read(bytes, &v)) break;
			snprintf(text, sizeof text, "%g", v);
			return text;
		}
		case B_BOOL_TYPE:
			if (bytes.size() == 1)
				return bytes[0] ? "true" : "false";
			break;
		default:
			break;
	}
	std::string hex;
	for (unsigned char c : bytes) {
		snprintf(text, sizeof text, "%s%02x", hex.empty() ? "" : " ", c);
		hex += text;
	}
	return hex;
}

void Complain(const char* tool, const std::string& message)
{
	fprintf(stderr, "%s: %s\n", tool, message.c_str());
}

std::string Describe(status_t status)
{
	return bekit_status_description(status);
}

bool VolumeFor(const char* tool, const char* path, dev_t* device)
{
	if (path) {
		dev_t found = dev_for_path(path);
		if (status_t(found) < 0 && found > dev_t(INT32_MAX)) {
			Complain(tool, std::string(path) + ": on no volume: " + Describe(status_t(found)));
			return false;
		}
		*device = found;
		return true;
	}
	BVolumeRoster roster;
	BVolume volume;
	if (roster.GetBootVolume(&volume) != B_OK) {
		Complain(tool, "there is no volume");
		return false;
	}
	*device = volume.Device();
	return true;
}

}  // namespace attrtools
