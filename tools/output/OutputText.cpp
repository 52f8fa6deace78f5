/*
 * Makes text printable on one line by writing control bytes as C escapes, or passes it on raw when
 * records end in NUL.
 */
#include "OutputText.h"

std::string OutputText::Escape(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	for (char c : text) {
		unsigned char byte = static_cast<unsigned char>(c);
		switch (c) {
			case '\\': out += "\\\\"; continue;
			case '\n': out += "\\n"; continue;
			case '\t': out += "\\t"; continue;
			case '\r': out += "\\r"; continue;
			case '\a': out += "\\a"; continue;
			case '\b': out += "\\b"; continue;
			case '\f': out += "\\f"; continue;
			case '\v': out += "\\v"; continue;
			default: break;
		}
		// Always three digits, so a digit that follows cannot be read as part of the escape: 0x1b
		// is 27, giving 0, 3 and 3, or \033.
		if (byte < 0x20 || byte == 0x7f) {
			out += '\\';
			out += char('0' + (byte >> 6));
			out += char('0' + ((byte >> 3) & 7));
			out += char('0' + (byte & 7));
		} else
			out += c;
	}
	return out;
}

std::string OutputText::Field(std::string_view text) const
{
	return fNul ? std::string(text) : Escape(text);
}
