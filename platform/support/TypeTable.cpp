/*
 * Describes value types in one constant table and converts values between raw bytes, numbers and
 * text by what the table says. ReadNumber, FormatValue and ParseValue look up the row first; its
 * kind picks the path, and its domain tells which member of TypedNumber is in use: integer,
 * natural or real. Pointers can be formatted but not parsed, and types of kind kOther convert
 * neither way. An unknown code is no error of its own: it comes back as null, 0 or false.
 */
#include "TypeTable.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bekit {

namespace {

using K = TypeKind;
using D = NumberDomain;

// B_MIME_STRING_TYPE comes before B_MIME_TYPE: "mime" names the former.
constexpr TypeInfo kTypes[] = {
	{B_BOOL_TYPE, "bool", 1, K::kBool, false, D::kInteger, false},
	{B_CHAR_TYPE, nullptr, 1, K::kOther, false, D::kInteger, false},
	{B_INT8_TYPE, nullptr, 1, K::kNumber, true, D::kInteger, false},
	{B_UINT8_TYPE, nullptr, 1, K::kNumber, false, D::kInteger, false},
	{B_INT16_TYPE, nullptr, 2, K::kNumber, true, D::kInteger, false},
	{B_UINT16_TYPE, nullptr, 2, K::kNumber, false, D::kInteger, false},
	{B_INT32_TYPE, "int32", 4, K::kNumber, true, D::kInteger, true},
	{B_UINT32_TYPE, "uint32", 4, K::kNumber, false, D::kInteger, true},
	{B_INT64_TYPE, "int64", 8, K::kNumber, true, D::kInteger, true},
	{B_UINT64_TYPE, "uint64", 8, K::kNumber, false, D::kUnsigned, true},
	{B_FLOAT_TYPE, "float", 4, K::kNumber, true, D::kReal, true},
	{B_DOUBLE_TYPE, "double", 8, K::kNumber, true, D::kReal, true},
	{B_POINTER_TYPE, nullptr, 8, K::kPointer, false, D::kInteger, false},
	{B_POINT_TYPE, nullptr, 8, K::kOther, false, D::kInteger, false},
	{B_RECT_TYPE, nullptr, 16, K::kOther, false, D::kInteger, false},
	{B_STRING_TYPE, "string", 0, K::kText, false, D::kInteger, true},
	{B_MIME_STRING_TYPE, "mime", 0, K::kText, false, D::kInteger, true},
	{B_MIME_TYPE, "mime", 0, K::kText, false, D::kInteger, false},
};

template <typename T> T Load(const void* data)
{
	T value;
	// Copied rather than read through a cast pointer, because the bytes may lie at an address not
	// aligned for T.
	std::memcpy(&value, data, sizeof value);
	return value;
}

template <typename T> std::string Store(T value)
{
	return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The whole text as one integer of `size` bytes, in the native byte order.
bool ParseInteger(const TypeInfo& type, const char* text, std::string* bytes)
{
	char* end = nullptr;
	// strtoll reports overflow through errno but does not clear it on success, so an old value
	// would be taken for a failure.
	errno = 0;
	if (type.isSigned) {
		// Base 0 lets the text choose its notation: 0x10 is 16 and 010 is 8.
		long long v = strtoll(text, &end, 0);
		int bits = type.size * 8;
		// For 4 bytes the range is -2147483648 to 2147483647. The test for fewer than 64 bits must
		// come first, because 1LL cannot be shifted by 63 without overflow; for 8 bytes errno
		// alone catches a value out of range.
		if (end == text || *end || errno
			|| (bits < 64 && (v < -(1LL << (bits - 1)) || v >= (1LL << (bits - 1)))))
			return false;
		*bytes = Store(int64(v)).substr(0, type.size);
		return true;
	}
	unsigned long long v = strtoull(text, &end, 0);
	int bits = type.size * 8;
	// strtoull accepts -1 and returns its wrapped value, so a minus as first character is refused
	// here. For one byte, 255 >> 8 is 0 and passes, while 256 >> 8 is 1 and fails.
	if (end == text || *end || errno || text[0] == '-' || (bits < 64 && v >> bits != 0))
		return false;
	*bytes = Store(uint64(v)).substr(0, type.size);
	return true;
}

bool ParseReal(const TypeInfo& type, const char* text, std::string* bytes)
{
	char* end = nullptr;
	errno = 0;
	if (type.size == 4) {
		// Parsed as a float directly, so that 1e40, fine for a double, fails here as out of range.
		float v = strtof(text, &end);
		if (end == text || *end || errno)
			return false;
		*bytes = Store(v);
		return true;
	}
	double v = strtod(text, &end);
	if (end == text || *end || errno)
		return false;
	*bytes = Store(v);
	return true;
}

}  // namespace

const TypeInfo* FindType(type_code code)
{
	for (const TypeInfo& type : kTypes)
		if (type.code == code)
			return &type;
	return nullptr;
}

const TypeInfo* FindTypeNamed(std::string_view toolName)
{
	// Rows without a tool name must be skipped before the comparison, which would read through the
	// null pointer.
	for (const TypeInfo& type : kTypes)
		if (type.toolName != nullptr && toolName == type.toolName)
			return &type;
	return nullptr;
}

// A result of 0 stands both for an unknown code and for a type of variable size; FindType tells
// them apart.
size_t FixedSizeOf(type_code code)
{
	const TypeInfo* type = FindType(code);
	return type != nullptr ? type->size : 0;
}

bool IsTextType(type_code code)
{
	const TypeInfo* type = FindType(code);
	return type != nullptr && type->kind == TypeKind::kText;
}

bool IsIndexedType(type_code code)
{
	const TypeInfo* type = FindType(code);
	return type != nullptr && type->indexed;
}

bool ReadNumber(type_code code, const void* data, size_t size, TypedNumber* number)
{
	const TypeInfo* type = FindType(code);
	// The size must match exactly, since the Load calls below read that many bytes without a
	// further check.
	if (type == nullptr || type->kind != TypeKind::kNumber || size != type->size)
		return false;
	number->domain = type->domain;
	if (type->domain == NumberDomain::kReal) {
		number->real = size == 4 ? double(Load<float>(data)) : Load<double>(data);
		return true;
	}
	if (type->domain == NumberDomain::kUnsigned) {
		number->natural = Load<uint64>(data);
		return true;
	}
	// Integers of up to 32 bits fit int64 whether signed or not, so they share one domain; uint64
	// was handled above because its upper half does not fit.
	switch (size) {
		case 1:
			number->integer = type->isSigned ? int64(Load<int8>(data)) : int64(Load<uint8>(data));
			break;
		case 2:
			number->integer = type->isSigned ? int64(Load<int16>(data)) : int64(Load<uint16>(data));
			break;
		case 4:
			number->integer = type->isSigned ? int64(Load<int32>(data)) : int64(Load<uint32>(data));
			break;
		default: number->integer = Load<int64>(data); break;
	}
	return true;
}

// `number` is written even when the result is false, so it must not be used then. The whole text
// has to be consumed: 12x fails.
bool ParseNumber(NumberDomain domain, const char* text, TypedNumber* number)
{
	char* end = nullptr;
	errno = 0;
	number->domain = domain;
	switch (domain) {
		case NumberDomain::kReal:
			number->real = strtod(text, &end);
			return end != text && *end == '\0';
		case NumberDomain::kUnsigned: number->natural = strtoull(text, &end, 0); break;
		case NumberDomain::kInteger: number->integer = strtoll(text, &end, 0); break;
	}
	return end != text && *end == '\0' && errno == 0;
}

// Only the domain of `a` is looked at, so both numbers must have the same one. Neither less nor
// greater gives 0, which makes a NaN compare equal to any real.
int CompareNumbers(const TypedNumber& a, const TypedNumber& b)
{
	auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
	switch (a.domain) {
		case NumberDomain::kReal: return order(a.real, b.real);
		case NumberDomain::kUnsigned: return order(a.natural, b.natural);
		case NumberDomain::kInteger: break;
	}
	return order(a.integer, b.integer);
}

std::string FormatNumber(const TypedNumber& number, bool isDouble, Digits digits)
{
	char text[64];
	switch (number.domain) {
		case NumberDomain::kReal:
			// %g gives 6 significant digits, so 3.14159265 prints as 3.14159, while 15 digits keep
			// it whole. A float takes the short form whatever `digits` asks.
			if (isDouble && digits == Digits::kFull)
				snprintf(text, sizeof text, "%.15g", number.real);
			else
				snprintf(text, sizeof text, "%g", number.real);
			break;
		case NumberDomain::kUnsigned:
			snprintf(text, sizeof text, "%" PRIu64, number.natural);
			break;
		case NumberDomain::kInteger: snprintf(text, sizeof text, "%" PRId64, number.integer); break;
	}
	return text;
}

bool FormatValue(type_code code, const std::string_view& bytes, Digits digits, std::string* text)
{
	const TypeInfo* type = FindType(code);
	if (type == nullptr)
		return false;
	switch (type->kind) {
		case TypeKind::kText:
			*text = bytes.substr(0,
				!bytes.empty() && bytes.back() == '\0' ? bytes.size() - 1 : bytes.size());
			return true;
		case TypeKind::kBool:
			if (bytes.size() != 1)
				return false;
			*text = bytes[0] ? "true" : "false";
			return true;
		case TypeKind::kPointer: {
			if (bytes.size() != 8)
				return false;
			char hex[24];
			snprintf(hex, sizeof hex, "0x%" PRIx64, Load<uint64>(bytes.data()));
			*text = hex;
			return true;
		}
		case TypeKind::kNumber: {
			TypedNumber number;
			// Refuses bytes whose count does not fit the type.
			if (!ReadNumber(code, bytes.data(), bytes.size(), &number))
				return false;
			*text = FormatNumber(number, code == B_DOUBLE_TYPE, digits);
			return true;
		}
		case TypeKind::kOther: break;
	}
	return false;
}

bool ParseValue(type_code code, const std::string& text, std::string* bytes)
{
	const TypeInfo* type = FindType(code);
	if (type == nullptr)
		return false;
	switch (type->kind) {
		case TypeKind::kText:
			*bytes = text;
			// The stored form ends in a NUL, which FormatValue takes off again; an empty text thus
			// becomes one byte.
			bytes->push_back('\0');
			return true;
		case TypeKind::kBool:
			if (text == "true" || text == "1")
				*bytes = std::string(1, '\1');
			else if (text == "false" || text == "0")
				*bytes = std::string(1, '\0');
			else
				return false;
			return true;
		case TypeKind::kNumber:
			return type->domain == NumberDomain::kReal ? ParseReal(*type, text.c_str(), bytes)
													   : ParseInteger(*type, text.c_str(), bytes);
		case TypeKind::kPointer:
		case TypeKind::kOther: break;
	}
	return false;
}

std::string CodeText(uint32 code)
{
	// Highest byte first, whatever the machine's byte order: 0x41424344 becomes 'ABCD', quotes
	// included.
	char chars[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
	bool printable = true;
	// A single byte outside 0x20 to 0x7e sends the whole code to the hexadecimal form, so 1
	// becomes 0x00000001.
	for (char c : chars)
		if (uint8(c) < 0x20 || uint8(c) > 0x7e)
			printable = false;
	char buffer[16];
	if (printable)
		snprintf(buffer, sizeof buffer, "'%c%c%c%c'", chars[0], chars[1], chars[2], chars[3]);
	else
		snprintf(buffer, sizeof buffer, "0x%08x", unsigned(code));
	return buffer;
}

}  // namespace bekit
