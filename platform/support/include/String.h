// A byte string with the editing operations programs here need. Lengths are in bytes.
#pragma once

#include <SupportDefs.h>

#include <string>

// All text sits in the single std::string below, so copies own their bytes and lengths need no
// scan for a NUL. Bytes may include NUL: Length() then counts past it, while C functions given
// String() stop there.
class BString {
public:
	BString();
	// Not explicit, so a C string converts wherever a const BString& is expected. `s <= "b"`
	// relies on this, as <= and >= have no const char* form, and it builds a temporary.
	BString(const char* string);
	BString(const char* string, int32 maxLength);
	BString(const BString& other);
	// noexcept lets a std::vector<BString> move its elements when it grows; without it the vector
	// would copy them.
	BString(BString&& other) noexcept;
	~BString();

	// Never null, even when empty. The pointer belongs to this object: don't free it, and don't
	// keep it across a change to the string or past its destruction.
	const char* String() const { return fString.c_str(); }
	// Narrowed from size_t because offsets here are int32, so the result holds for strings of up
	// to 2147483647 bytes.
	int32 Length() const { return int32(fString.size()); }
	int32 CountChars() const;
	bool IsEmpty() const { return fString.empty(); }

	BString& operator=(const BString& other);
	BString& operator=(BString&& other) noexcept;
	BString& operator=(const char* string);
	BString& operator=(char c);
	BString& SetTo(const char* string);
	BString& SetTo(const char* string, int32 maxLength);
	BString& SetTo(const BString& other);
	// The character comes before the count. Both convert to each other silently, so swapped
	// arguments still compile.
	BString& SetTo(char c, int32 count);
	BString& Adopt(BString& from);

	BString& operator+=(const BString& other);
	BString& operator+=(const char* string);
	BString& operator+=(char c);
	BString& Append(const BString& other);
	BString& Append(const char* string);
	BString& Append(const BString& other, int32 length);
	BString& Append(const char* string, int32 length);
	BString& Append(char c, int32 count);
	BString& Prepend(const char* string);
	BString& Prepend(const BString& other);
	BString& Insert(const char* string, int32 position);
	BString& Insert(char c, int32 count, int32 position);

	BString& operator<<(const char* string);
	BString& operator<<(const BString& other);
	BString& operator<<(char c);
	// Pointers other than character pointers convert to bool and end up here, so streaming a void*
	// adds a truth value, not an address.
	BString& operator<<(bool value);
	// int8 and uint8 values promote to int and take this overload; only plain char takes the
	// character one.
	BString& operator<<(int value);
	BString& operator<<(unsigned int value);
	// int, long and long long are distinct types even where their widths match. Each needs its own
	// overload, signed and unsigned, or calls with the one left out become ambiguous.
	BString& operator<<(long value);
	BString& operator<<(unsigned long value);
	BString& operator<<(long long value);
	BString& operator<<(unsigned long long value);
	BString& operator<<(float value);
	BString& operator<<(double value);

	// Keeps the first `newLength` bytes.
	BString& Truncate(int32 newLength, bool lazy = true);
	BString& Remove(int32 from, int32 length);
	BString& RemoveFirst(const char* string);
	BString& RemoveAll(const char* string);
	BString& MoveInto(BString& into, int32 from, int32 length);
	void CopyInto(BString& into, int32 from, int32 length) const;

	// Offsets of the first/last match from `fromOffset`, or B_ERROR.
	int32 FindFirst(const char* string, int32 fromOffset = 0) const;
	int32 FindFirst(const BString& string, int32 fromOffset = 0) const;
	int32 FindFirst(char c, int32 fromOffset = 0) const;
	int32 FindLast(const char* string) const;
	int32 FindLast(const char* string, int32 beforeOffset) const;
	int32 FindLast(char c) const;
	int32 FindLast(char c, int32 beforeOffset) const;
	int32 IFindFirst(const char* string, int32 fromOffset = 0) const;

	BString& ReplaceFirst(const char* replaceThis, const char* withThis);
	BString& ReplaceLast(const char* replaceThis, const char* withThis);
	BString& ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset = 0);
	BString& ReplaceAll(char replaceThis, char withThis, int32 fromOffset = 0);
	BString& Replace(const char* replaceThis, const char* withThis, int32 maxReplaceCount,
		int32 fromOffset = 0);

	// Puts `escapeWith` before every byte that occurs in `original`.
	BString& CharacterEscape(const char* original, char escapeWith);
	BString& CharacterEscape(const char* source, const char* original, char escapeWith);
	// Drops `escapeChar` before every byte of `original` it precedes.
	BString& CharacterDeescape(char escapeChar);
	BString& CharacterDeescape(const char* original, char escapeChar);

	// ASCII case mapping; other bytes are left as they are.
	BString& ToLower();
	BString& ToUpper();
	BString& Capitalize();
	BString& Trim();

	int Compare(const BString& other) const;
	int Compare(const char* other) const;
	int Compare(const BString& other, int32 length) const;
	int ICompare(const BString& other) const;
	int ICompare(const char* other) const;

	// These six compare whole contents bytewise, case and embedded NULs included. Bytes order as
	// unsigned values and a prefix sorts first: "Z" < "a" < "ab".
	bool operator==(const BString& other) const { return fString == other.fString; }
	bool operator!=(const BString& other) const { return fString != other.fString; }
	bool operator<(const BString& other) const { return fString < other.fString; }
	bool operator<=(const BString& other) const { return fString <= other.fString; }
	bool operator>(const BString& other) const { return fString > other.fString; }
	bool operator>=(const BString& other) const { return fString >= other.fString; }
	bool operator==(const char* other) const;
	// Defined through ==, so the two can't disagree for any argument.
	bool operator!=(const char* other) const { return !(*this == other); }
	// The order against a C string comes from the sign of Compare(), not from std::string's
	// operators as above.
	bool operator<(const char* other) const { return Compare(other) < 0; }
	bool operator>(const char* other) const { return Compare(other) > 0; }

	// Unchecked: `index` must lie in 0..Length(), where Length() itself reads the terminating NUL.
	// A negative index turns into a huge size_t. The result is a copy, so it can't be assigned
	// through.
	char operator[](int32 index) const { return fString[size_t(index)]; }
	char ByteAt(int32 index) const;

	// Direct writing: LockBuffer(maxLength) gives a buffer of at least maxLength+1 bytes;
	// UnlockBuffer(length) ends it (-1: up to the first NUL).
	char* LockBuffer(int32 maxLength);
	// Pass the length when the data may hold a NUL, since the default ends the text at the first
	// one.
	BString& UnlockBuffer(int32 length = -1);

private:
	std::string fString;
};

// At least one operand must be a BString; two literals are plain pointers and don't add.
BString operator+(const BString& a, const BString& b);
BString operator+(const BString& a, const char* b);
BString operator+(const char* a, const BString& b);

// Inside BString's own methods an unqualified Compare or ICompare finds the members, so these need
// a leading `::` there.
int Compare(const BString& a, const BString& b);
int ICompare(const BString& a, const BString& b);
