// The kit's type codes described once: what a value of each type looks like, how it reads
// as a number, prints and compares. Messages, query predicates, the index and the attribute
// tools all ask here, so a type means the same to each of them.
//
//   code                tool name  size  kind     signed  number domain  indexed
//   B_BOOL_TYPE         "bool"     1     bool     -       -              no
//   B_CHAR_TYPE         -          1     other    -       -              no
//   B_INT8_TYPE         -          1     number   yes     integer        no
//   B_UINT8_TYPE        -          1     number   no      integer        no
//   B_INT16_TYPE        -          2     number   yes     integer        no
//   B_UINT16_TYPE       -          2     number   no      integer        no
//   B_INT32_TYPE        "int32"    4     number   yes     integer        yes
//   B_UINT32_TYPE       "uint32"   4     number   no      integer        yes
//   B_INT64_TYPE        "int64"    8     number   yes     integer        yes
//   B_UINT64_TYPE       "uint64"   8     number   no      unsigned       yes
//   B_FLOAT_TYPE        "float"    4     number   yes     real           yes
//   B_DOUBLE_TYPE       "double"   8     number   yes     real           yes
//   B_POINTER_TYPE      -          8     pointer  -       -              no
//   B_POINT_TYPE        -          8     other    -       -              no
//   B_RECT_TYPE         -          16    other    -       -              no
//   B_STRING_TYPE       "string"   -     text     -       -              yes
//   B_MIME_STRING_TYPE  "mime"     -     text     -       -              yes
//   B_MIME_TYPE         "mime"     -     text     -       -              no
//   any other code      -          -     other (raw bytes)
//
// Size is the one size every value of the type has (messages refuse any other); "-" means
// it varies. Values are in host byte order, which is little-endian on every target.
// Numbers compare within their domain: integers that fit int64 as int64, uint64 unsigned,
// float and double as double. Text types are compared and printed without the
// terminating NUL they are stored with.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <string_view>

namespace bekit {

enum class TypeKind : uint8 { kNumber, kBool, kText, kPointer, kOther };
enum class NumberDomain : uint8 { kInteger, kUnsigned, kReal };

struct TypeInfo {
	type_code code;
	const char* toolName;  // the attribute tools' name for it, or nullptr
	uint8 size;            // 0: values vary in size
	TypeKind kind;
	bool isSigned;        // for kNumber only
	NumberDomain domain;  // for kNumber only
	bool indexed;         // the attribute index keeps values of this type
};

// The row for `code`, or nullptr for a code the table does not describe (raw bytes).
const TypeInfo* FindType(type_code code);
// The row of a tool name; "mime" is B_MIME_STRING_TYPE. nullptr for other names.
const TypeInfo* FindTypeNamed(std::string_view toolName);
// The one size of a value of `code`, 0 when it varies or the code is unknown.
size_t FixedSizeOf(type_code code);
bool IsTextType(type_code code);
bool IsIndexedType(type_code code);

// A number in its comparison domain: one of the three members holds it.
struct TypedNumber {
	NumberDomain domain = NumberDomain::kInteger;
	int64 integer = 0;
	uint64 natural = 0;
	double real = 0;
};

// The value as a number; false when the type is no number or `size` is not its size.
bool ReadNumber(type_code code, const void* data, size_t size, TypedNumber* number);
// Text in `domain`: integers by strtoll, unsigned by strtoull (base prefixes allowed),
// reals by strtod. False unless the whole text is one number; an integer out of range is
// refused, a real out of range is taken as infinity.
bool ParseNumber(NumberDomain domain, const char* text, TypedNumber* number);
// -1, 0 or 1; both in the same domain. NaN compares equal to everything.
int CompareNumbers(const TypedNumber& a, const TypedNumber& b);

// How many digits a double prints with: kShort six significant digits (%g), kFull fifteen.
enum class Digits { kShort, kFull };
std::string FormatNumber(const TypedNumber& number, bool isDouble, Digits digits);

// A value as text: numbers in decimal, bools "true" or "false", text without its NUL,
// pointers in hex. False for kOther types and for a number of the wrong size.
bool FormatValue(type_code code, const std::string_view& bytes, Digits digits, std::string* text);
// The bytes of a value given as text (the tools' command lines): text types get their
// terminating NUL, integers are checked against their size, bools are "true", "false",
// "1" or "0". False when the text is no value of that type or the type has no text form.
bool ParseValue(type_code code, const std::string& text, std::string* bytes);

// A code as 'abcd' when all four bytes are printable, else as 0x%08x.
std::string CodeText(uint32 code);

}  // namespace bekit
