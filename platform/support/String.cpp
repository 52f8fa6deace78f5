/*
 * Wraps a std::string in an interface of int32 offsets and C strings that tolerates null pointers
 * and positions out of range: a bad offset makes a search return B_ERROR and makes Insert, Remove
 * or Replace do nothing. Offsets and lengths count bytes; CountChars alone looks at UTF-8
 * sequences. The remove and replace calls that take a C string run through Replace, except
 * ReplaceLast, so its checks hold for them too. Writing straight into the text takes LockBuffer
 * first and then UnlockBuffer, which sets the final length.
 */
#include "String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Errors.h"

namespace {

// Bytes of `string`, at most `maxLength` (negative: no limit), stopping at a NUL.
size_t BoundedLength(const char* string, int32 maxLength)
{
	if (string == nullptr || maxLength == 0)
		return 0;
	if (maxLength < 0)
		return std::strlen(string);
	// memchr looks at no more than maxLength bytes, so the source needs no terminator if it is at
	// least that long.
	const void* nul = std::memchr(string, 0, size_t(maxLength));
	return nul ? size_t(static_cast<const char*>(nul) - string) : size_t(maxLength);
}

// Only A to Z change, whatever the locale; the bytes of multi-byte UTF-8 sequences pass through
// untouched.
char AsciiLower(char c)
{
	return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char AsciiUpper(char c)
{
	return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

}  // namespace

BString::BString() = default;

BString::BString(const char* string) : fString(string ? string : "")
{}

// A null string gets length 0, which keeps the read inside the empty literal; a negative maxLength
// takes the whole string.
BString::BString(const char* string, int32 maxLength)
	: fString(string ? string : "", BoundedLength(string, maxLength))
{}

BString::BString(const BString& other) = default;

BString::BString(BString&& other) noexcept : fString(std::move(other.fString))
{}

BString::~BString() = default;

int32 BString::CountChars() const
{
	// UTF-8: count every byte that does not continue a sequence.
	int32 count = 0;
	// Continuation bytes have the form 10xxxxxx, so the bytes C3 A9 count as one character: C3 &
	// C0 is C0, but A9 & C0 is 80.
	for (char c : fString)
		if ((uint8(c) & 0xc0) != 0x80)
			count++;
	return count;
}

BString& BString::operator=(const BString& other) = default;

BString& BString::operator=(BString&& other) noexcept
{
	fString = std::move(other.fString);
	return *this;
}

BString& BString::operator=(const char* string)
{
	return SetTo(string);
}

BString& BString::operator=(char c)
{
	fString.assign(1, c);
	return *this;
}

BString& BString::SetTo(const char* string)
{
	fString.assign(string ? string : "");
	return *this;
}

BString& BString::SetTo(const char* string, int32 maxLength)
{
	fString.assign(string ? string : "", BoundedLength(string, maxLength));
	return *this;
}

BString& BString::SetTo(const BString& other)
{
	fString = other.fString;
	return *this;
}

BString& BString::SetTo(char c, int32 count)
{
	// A negative count is raised to 0, because the conversion to size_t would turn it into a huge
	// length.
	fString.assign(size_t(std::max<int32>(count, 0)), c);
	return *this;
}

BString& BString::Adopt(BString& from)
{
	fString = std::move(from.fString);
	// A moved-from std::string has an unspecified value, so the clear is what guarantees that
	// `from` ends up empty.
	from.fString.clear();
	return *this;
}

BString& BString::operator+=(const BString& other)
{
	fString += other.fString;
	return *this;
}

BString& BString::operator+=(const char* string)
{
	return Append(string);
}

BString& BString::operator+=(char c)
{
	fString += c;
	return *this;
}

BString& BString::Append(const BString& other)
{
	fString += other.fString;
	return *this;
}

BString& BString::Append(const char* string)
{
	if (string != nullptr)
		fString += string;
	return *this;
}

BString& BString::Append(const BString& other, int32 length)
{
	// Copies by count, so NUL bytes inside `other` are kept; a length past its end stops at the
	// end.
	fString.append(other.fString, 0, size_t(std::max<int32>(length, 0)));
	return *this;
}

BString& BString::Append(const char* string, int32 length)
{
	// A negative length is clamped to 0 and appends nothing, whereas SetTo takes a negative length
	// as no limit.
	if (string != nullptr)
		fString.append(string, BoundedLength(string, std::max<int32>(length, 0)));
	return *this;
}

BString& BString::Append(char c, int32 count)
{
	fString.append(size_t(std::max<int32>(count, 0)), c);
	return *this;
}

BString& BString::Prepend(const char* string)
{
	if (string != nullptr)
		fString.insert(0, string);
	return *this;
}

BString& BString::Prepend(const BString& other)
{
	fString.insert(0, other.fString);
	return *this;
}

BString& BString::Insert(const char* string, int32 position)
{
	// A position equal to Length() is allowed and appends.
	if (string != nullptr && position >= 0 && position <= Length())
		fString.insert(size_t(position), string);
	return *this;
}

BString& BString::Insert(char c, int32 count, int32 position)
{
	if (count > 0 && position >= 0 && position <= Length())
		fString.insert(size_t(position), size_t(count), c);
	return *this;
}

BString& BString::operator<<(const char* string)
{
	return Append(string);
}

BString& BString::operator<<(const BString& other)
{
	return Append(other);
}

BString& BString::operator<<(char c)
{
	fString += c;
	return *this;
}

BString& BString::operator<<(bool value)
{
	return Append(value ? "true" : "false");
}

BString& BString::operator<<(int value)
{
	return *this << (long long)value;
}

BString& BString::operator<<(unsigned int value)
{
	return *this << (unsigned long long)value;
}

BString& BString::operator<<(long value)
{
	return *this << (long long)value;
}

BString& BString::operator<<(unsigned long value)
{
	return *this << (unsigned long long)value;
}

BString& BString::operator<<(long long value)
{
	char buffer[32];
	std::snprintf(buffer, sizeof buffer, "%lld", value);
	return Append(buffer);
}

BString& BString::operator<<(unsigned long long value)
{
	char buffer[32];
	std::snprintf(buffer, sizeof buffer, "%llu", value);
	return Append(buffer);
}

BString& BString::operator<<(float value)
{
	return *this << double(value);
}

BString& BString::operator<<(double value)
{
	char buffer[64];
	// Reals get two decimals: 1.5 is written as 1.50.
	std::snprintf(buffer, sizeof buffer, "%.2f", value);
	return Append(buffer);
}

// Only ever shortens the text; the unnamed flag has no effect.
BString& BString::Truncate(int32 newLength, bool)
{
	if (newLength < 0)
		newLength = 0;
	if (newLength < Length())
		fString.resize(size_t(newLength));
	return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
	// erase stops at the end of the string, so a length that runs past it removes the rest.
	if (from >= 0 && from < Length() && length > 0)
		fString.erase(size_t(from), size_t(length));
	return *this;
}

BString& BString::RemoveFirst(const char* string)
{
	return Replace(string, "", 1, 0);
}

BString& BString::RemoveAll(const char* string)
{
	return ReplaceAll(string, "", 0);
}

BString& BString::MoveInto(BString& into, int32 from, int32 length)
{
	CopyInto(into, from, length);
	// If `into` is this string, the copy has already reduced it to the wanted part, and removing
	// again would cut into that result.
	if (&into != this)
		Remove(from, length);
	return *this;
}

void BString::CopyInto(BString& into, int32 from, int32 length) const
{
	if (from < 0 || from > Length() || length < 0) {
		into.fString.clear();
		return;
	}
	// The part is built on its own before the assignment, because `into` may be this string. A
	// start equal to Length() passes the check and gives an empty part.
	std::string part = fString.substr(size_t(from), size_t(length));
	into.fString = std::move(part);
}

int32 BString::FindFirst(const char* string, int32 fromOffset) const
{
	if (string == nullptr || fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t at = fString.find(string, size_t(fromOffset));
	return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindFirst(const BString& string, int32 fromOffset) const
{
	return FindFirst(string.String(), fromOffset);
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
	if (fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t at = fString.find(c, size_t(fromOffset));
	return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(const char* string) const
{
	if (string == nullptr)
		return B_ERROR;
	size_t at = fString.rfind(string);
	return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(const char* string, int32 beforeOffset) const
{
	if (string == nullptr || beforeOffset < 0)
		return B_ERROR;
	size_t length = std::strlen(string);
	if (size_t(beforeOffset) < length)
		return B_ERROR;
	// The match must end at or before beforeOffset, so the latest start is beforeOffset minus the
	// length: in "abcabc", looking for "abc" before 5 starts at 2 and finds 0.
	size_t at = fString.rfind(string, size_t(beforeOffset) - length);
	return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(char c) const
{
	size_t at = fString.rfind(c);
	return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(char c, int32 beforeOffset) const
{
	if (beforeOffset <= 0)
		return B_ERROR;
	// The byte at beforeOffset itself is excluded, hence the - 1, which the check above keeps from
	// going negative.
	size_t at = fString.rfind(c, size_t(beforeOffset - 1));
	return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::IFindFirst(const char* string, int32 fromOffset) const
{
	if (string == nullptr || fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t length = std::strlen(string);
	// The bound keeps each comparison inside the string; an empty search string matches at once at
	// fromOffset.
	for (size_t i = size_t(fromOffset); i + length <= fString.size(); i++)
		if (strncasecmp(fString.c_str() + i, string, length) == 0)
			return int32(i);
	return B_ERROR;
}

BString& BString::ReplaceFirst(const char* replaceThis, const char* withThis)
{
	return Replace(replaceThis, withThis, 1, 0);
}

BString& BString::ReplaceLast(const char* replaceThis, const char* withThis)
{
	int32 at = FindLast(replaceThis);
	// FindLast returns a negative value for null, so `at` must be tested before *replaceThis is
	// read.
	if (at >= 0 && *replaceThis != '\0')
		fString.replace(size_t(at), std::strlen(replaceThis), withThis ? withThis : "");
	return *this;
}

BString& BString::ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset)
{
	return Replace(replaceThis, withThis, INT32_MAX, fromOffset);
}

BString& BString::ReplaceAll(char replaceThis, char withThis, int32 fromOffset)
{
	// A negative offset counts as 0 here, while the string form then leaves the text unchanged.
	if (fromOffset < 0)
		fromOffset = 0;
	for (size_t i = size_t(fromOffset); i < fString.size(); i++)
		if (fString[i] == replaceThis)
			fString[i] = withThis;
	return *this;
}

BString& BString::Replace(const char* replaceThis, const char* withThis, int32 maxReplaceCount,
	int32 fromOffset)
{
	// An empty pattern would match at every position, so it is refused.
	if (replaceThis == nullptr || *replaceThis == '\0' || fromOffset < 0 || fromOffset > Length())
		return *this;
	if (withThis == nullptr)
		withThis = "";
	size_t oldLength = std::strlen(replaceThis);
	size_t newLength = std::strlen(withThis);
	size_t at = size_t(fromOffset);
	for (int32 done = 0; done < maxReplaceCount; done++) {
		at = fString.find(replaceThis, at, oldLength);
		if (at == std::string::npos)
			break;
		fString.replace(at, oldLength, withThis, newLength);
		// Steps over the inserted text so that it is not searched again: turning X into XX in
		// "aXb" goes on at offset 3 and finds no more. Without this step the loop would keep
		// finding its own output.
		at += newLength;
	}
	return *this;
}

BString& BString::CharacterEscape(const char* original, char escapeWith)
{
	if (original == nullptr || *original == '\0')
		return *this;
	std::string result;
	result.reserve(fString.size());
	for (char c : fString) {
		// strchr also finds the terminator of `original`, so a NUL byte in the text has to be
		// excluded explicitly. The escape character is itself escaped only when `original` lists
		// it.
		if (std::strchr(original, c) != nullptr && c != '\0')
			result += escapeWith;
		result += c;
	}
	fString = std::move(result);
	return *this;
}

BString& BString::CharacterEscape(const char* source, const char* original, char escapeWith)
{
	SetTo(source);
	return CharacterEscape(original, escapeWith);
}

BString& BString::CharacterDeescape(char escapeChar)
{
	std::string result;
	result.reserve(fString.size());
	for (size_t i = 0; i < fString.size(); i++) {
		// Skips the escape and keeps the byte after it unexamined, so a doubled escape yields one;
		// an escape in last place has nothing to protect and is kept.
		if (fString[i] == escapeChar && i + 1 < fString.size())
			i++;
		result += fString[i];
	}
	fString = std::move(result);
	return *this;
}

BString& BString::CharacterDeescape(const char* original, char escapeChar)
{
	if (original == nullptr)
		return *this;
	std::string result;
	result.reserve(fString.size());
	for (size_t i = 0; i < fString.size(); i++) {
		// With % as the escape and only x listed, %x becomes x but %y stays %y. The NUL test is
		// needed because strchr would match the end of `original`.
		if (fString[i] == escapeChar && i + 1 < fString.size() && fString[i + 1] != '\0'
			&& std::strchr(original, fString[i + 1]) != nullptr)
			i++;
		result += fString[i];
	}
	fString = std::move(result);
	return *this;
}

BString& BString::ToLower()
{
	for (char& c : fString)
		c = AsciiLower(c);
	return *this;
}

BString& BString::ToUpper()
{
	for (char& c : fString)
		c = AsciiUpper(c);
	return *this;
}

BString& BString::Capitalize()
{
	ToLower();
	if (!fString.empty())
		fString[0] = AsciiUpper(fString[0]);
	return *this;
}

BString& BString::Trim()
{
	const char* space = " \t\n\r\f\v";
	size_t first = fString.find_first_not_of(space);
	if (first == std::string::npos) {
		fString.clear();
		return *this;
	}
	size_t last = fString.find_last_not_of(space);
	// For two spaces, "a b" and one more space, first is 2 and last is 4, so 3 bytes are kept.
	fString = fString.substr(first, last - first + 1);
	return *this;
}

int BString::Compare(const BString& other) const
{
	// Compares the whole content, NUL bytes included, while the overloads for a C string and for a
	// length stop at a NUL.
	int c = fString.compare(other.fString);
	return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int BString::Compare(const char* other) const
{
	int c = std::strcmp(String(), other ? other : "");
	return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int BString::Compare(const BString& other, int32 length) const
{
	if (length <= 0)
		return 0;
	int c = std::strncmp(String(), other.String(), size_t(length));
	return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int BString::ICompare(const BString& other) const
{
	return ICompare(other.String());
}

int BString::ICompare(const char* other) const
{
	int c = strcasecmp(String(), other ? other : "");
	return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool BString::operator==(const char* other) const
{
	return fString == (other ? other : "");
}

// An index out of range gives 0, which a caller cannot tell from a stored NUL byte.
char BString::ByteAt(int32 index) const
{
	return index >= 0 && index < Length() ? fString[size_t(index)] : 0;
}

char* BString::LockBuffer(int32 maxLength)
{
	// The buffer is never made smaller than the present text, and added bytes are zero. The
	// pointer holds only until the string is next changed.
	if (maxLength > Length())
		fString.resize(size_t(maxLength));
	return fString.data();
}

BString& BString::UnlockBuffer(int32 length)
{
	// A negative length means that the text ends at the first NUL in the buffer. A length beyond
	// the buffer is ignored.
	if (length < 0)
		fString.resize(std::strlen(fString.c_str()));
	else if (size_t(length) <= fString.size())
		fString.resize(size_t(length));
	return *this;
}

BString operator+(const BString& a, const BString& b)
{
	BString result(a);
	return result += b;
}

BString operator+(const BString& a, const char* b)
{
	BString result(a);
	return result += b;
}

BString operator+(const char* a, const BString& b)
{
	BString result(a);
	return result += b;
}

int Compare(const BString& a, const BString& b)
{
	return a.Compare(b);
}

int ICompare(const BString& a, const BString& b)
{
	return a.ICompare(b);
}
