// How the tools print text they did not make themselves (paths, names, values), so that no
// file name or value can forge a line of their output or drive the terminal.
//
// A line: every control byte is escaped as in C, as `ls -b` does: a backslash as "\\", a
// line feed as "\n", a tab as "\t", a carriage return as "\r", "\a" "\b" "\f" "\v", and
// every other byte below 0x20, and 0x7f, as a backslash and three octal digits ("\033").
// Other bytes, UTF-8 included, are kept as they are.
//
// With -0 (for scripts): the text raw, byte for byte, and each record ended by a NUL
// instead of a line feed.
#pragma once

#include <string>
#include <string_view>

class OutputText {
public:
	static std::string Escape(std::string_view text);

	explicit OutputText(bool nulTerminated = false) : fNul(nulTerminated) {}

	// The text as this output prints it: escaped, or raw with -0.
	std::string Field(std::string_view text) const;
	// What ends a record: "\n", or a NUL with -0.
	char End() const { return fNul ? '\0' : '\n'; }
	bool NulTerminated() const { return fNul; }

private:
	bool fNul;
};
