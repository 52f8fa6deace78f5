/*
 * Turns definition text into archive entries in two passes. Tokenize first splits the whole text
 * into fTokens, closed by an end token; ParseResource then reads each header and lets ParseItem
 * append bytes to one buffer until the next resource begins, and adds the result to fArchive. The
 * parsing methods share an index into fTokens, which moves on only past accepted input. The first
 * error is stored in fError by Fail, and its false result is passed straight up, ending the
 * compilation.
 */
#include "ResourceCompiler.h"

#include <AppFileInfo.h>
#include <Message.h>

#include "IconColorMap.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace {

// An empty file counts as a success and gives an empty string; false means the file could not be
// opened or the stream broke while reading.
bool ReadWhole(const std::string& path, std::string* out)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::ostringstream buffer;
	buffer << in.rdbuf();
	*out = buffer.str();
	return !in.bad();
}

// Writes the lowest byte first whatever the host's byte order: 0x1234 in two bytes becomes 34 12.
// Bits above the requested width are dropped, so callers check the range beforehand.
void AppendLE(std::vector<uint8>* out, uint64 value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out->push_back(uint8(value >> (8 * i)));
}

// Also serves decimal numbers, where the caller turns down values of 10 and above; -1 marks a
// character that is no digit at all.
int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

}  // namespace

bool ResourceCompiler::Fail(int line, const std::string& what)
{
	return Fail(fSource, line, what);
}

// The result is false in every case, so a caller can record the error and leave in one return
// statement. ReadIcon uses this form to point at a line of the icon file instead of the
// definition.
bool ResourceCompiler::Fail(const std::string& file, int line, const std::string& what)
{
	fError = file + ":" + std::to_string(line) + ": " + what;
	return false;
}

bool ResourceCompiler::CompileFile(const std::string& path)
{
	std::string text;
	if (!ReadWhole(path, &text)) {
		fError = path + ": cannot read: " + strerror(errno);
		return false;
	}
	size_t slash = path.rfind('/');
	// The directory part of the path: "defs/app" gives "defs", a bare "app" gives ".", and "/app"
	// keeps the root slash.
	std::string base = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
	fInputs.clear();
	// Recorded before compiling, so the definition comes first in the list; Compile leaves fInputs
	// alone and the item readers add to it.
	fInputs.push_back(path);
	return Compile(text, path, base);
}

// Starts from an empty archive and a cleared error, so one compiler can be used again. After a
// failure the archive still holds the resources that were added before the error.
bool ResourceCompiler::Compile(const std::string& text, const std::string& sourceName,
	const std::string& baseDirectory)
{
	fArchive.MakeEmpty();
	fSource = sourceName;
	fBase = baseDirectory;
	fError.clear();
	if (!Tokenize(text))
		return false;
	size_t at = 0;
	// Each successful ParseResource moves the index past at least a header and one item, so the
	// loop reaches the end token.
	while (fTokens[at].kind != Token::kEnd) {
		if (!ParseResource(&at))
			return false;
	}
	return true;
}

// Records the line of each token, because parsing happens later and its errors must still name the
// right place. Comments and white space leave no token.
bool ResourceCompiler::Tokenize(const std::string& text)
{
	fTokens.clear();
	int line = 1;
	size_t i = 0;
	// Expects `i` on the opening quote and leaves it just past the closing one, with the escapes
	// already resolved in `out`. A '#' in here is ordinary text, since the comment rule applies
	// only between tokens.
	auto readQuoted = [&](char quote, std::string* out) {
		int startLine = line;
		i++;
		while (true) {
			if (i >= text.size())
				return Fail(startLine,
					std::string("unterminated ") + (quote == '"' ? "string" : "type code"));
			char c = text[i++];
			if (c == quote)
				return true;
			// Refusing raw line breaks reports a forgotten quote at the line where it was opened,
			// and means `line` needs no counting in here.
			if (c == '\n')
				return Fail(startLine, "line break inside quotes");
			if (c != '\\') {
				out->push_back(c);
				continue;
			}
			if (i >= text.size())
				return Fail(line, "escape at end of input");
			char e = text[i++];
			switch (e) {
				case 'n': out->push_back('\n'); break;
				case 't': out->push_back('\t'); break;
				case '\\':
				case '"':
				case '\'': out->push_back(e); break;
				case 'x': {
					// Both positions are checked against the end of the text first, so a cut-off
					// escape such as \x4 is an error and not a read past the end. With \x41 the
					// digits 4 and 1 give 65, the letter A.
					int high = i < text.size() ? HexValue(text[i]) : -1;
					int low = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
					if (high < 0 || low < 0)
						return Fail(line, "\\x needs two hex digits");
					out->push_back(char(high * 16 + low));
					i += 2;
					break;
				}
				default: return Fail(line, std::string("unknown escape \\") + e);
			}
		}
	};

	while (i < text.size()) {
		char c = text[i];
		if (c == '\n') {
			line++;
			i++;
		} else if (isspace(static_cast<unsigned char>(c))) {
			i++;
		} else if (c == '#') {
			while (i < text.size() && text[i] != '\n')
				i++;
		} else if (c == '{' || c == '}') {
			fTokens.push_back(
				{c == '{' ? Token::kOpen : Token::kClose, std::string(1, c), 0, false, line});
			i++;
		} else if (c == '"') {
			Token token{Token::kString, "", 0, false, line};
			if (!readQuoted('"', &token.text))
				return false;
			fTokens.push_back(token);
		} else if (c == '\'') {
			Token token{Token::kFourCC, "", 0, false, line};
			if (!readQuoted('\'', &token.text))
				return false;
			// Counted after escapes are resolved, so '\x00abc' is four bytes and accepted.
			if (token.text.size() != 4)
				return Fail(line, "a type code has four characters: '" + token.text + "'");
			token.number = bekit_fourcc(token.text[0], token.text[1], token.text[2], token.text[3]);
			fTokens.push_back(token);
		} else if (isdigit(static_cast<unsigned char>(c)) || c == '-') {
			// Takes the sign or first digit, then all letters and digits that follow. That makes
			// "12ab" one bad number instead of a number followed by a word.
			size_t start = i++;
			while (i < text.size() && isalnum(static_cast<unsigned char>(text[i])))
				i++;
			std::string word = text.substr(start, i - start);
			Token token{Token::kNumber, word, 0, word[0] == '-', line};
			// The sign is kept apart from the magnitude, so `number` can hold the full unsigned
			// 64-bit range and each user applies its own limits.
			std::string digits = token.negative ? word.substr(1) : word;
			int base = 10;
			// A lone "0x" stays in base 10 and fails on the x.
			if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
				base = 16;
				digits = digits.substr(2);
			}
			if (digits.empty())
				return Fail(line, "bad number " + word);
			for (char d : digits) {
				int v = HexValue(d);
				if (v < 0 || v >= base)
					return Fail(line, "bad number " + word);
				// Tests before multiplying, as the product itself could wrap. At
				// 1844674407370955161 in base 10 a next digit 5 just fits, while 6 lowers the
				// bound to ...160 and is refused.
				if (token.number > (std::numeric_limits<uint64>::max() - uint64(v)) / uint64(base))
					return Fail(line, "number too large: " + word);
				token.number = token.number * uint64(base) + uint64(v);
			}
			fTokens.push_back(token);
		} else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
			size_t start = i;
			while (
				i < text.size() && (isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
				i++;
			fTokens.push_back({Token::kWord, text.substr(start, i - start), 0, false, line});
		} else {
			return Fail(line, std::string("unexpected character '") + c + "'");
		}
	}
	// The parser relies on this last token: it looks ahead without checking the size of fTokens,
	// and its text reads properly in "found ..." messages.
	fTokens.push_back({Token::kEnd, "end of file", 0, false, line});
	return true;
}

// On entry `at` is at the word "resource"; on success it is at the next such word or at the end
// token.
bool ResourceCompiler::ParseResource(size_t* at)
{
	const Token& keyword = fTokens[*at];
	if (keyword.kind != Token::kWord || keyword.text != "resource")
		return Fail(keyword.line, "expected 'resource', found " + keyword.text);
	// The lookahead stays in bounds because each header token is checked before the next is
	// fetched, and the end token passes none of these checks.
	const Token& type = fTokens[*at + 1];
	if (type.kind == Token::kEnd)
		return Fail(type.line, "resource without a type");
	if ((type.kind != Token::kFourCC && type.kind != Token::kNumber) || type.negative
		|| type.number > UINT32_MAX)
		return Fail(type.line, "resource type must be a four-character code or a 32-bit number");
	const Token& id = fTokens[*at + 2];
	// The magnitude may be one larger for negative ids: -2147483648 is accepted, 2147483648 is
	// not.
	if (id.kind != Token::kNumber
		|| (id.negative ? id.number > uint64(INT32_MAX) + 1 : id.number > INT32_MAX))
		return Fail(id.line, "resource id must be a 32-bit signed number");
	const Token& name = fTokens[*at + 3];
	if (name.kind != Token::kString)
		return Fail(name.line, "resource name must be a quoted string");
	*at += 4;
	std::vector<uint8> data;
	// Counts items, not bytes: a resource whose only item is text "" is valid though its data is
	// empty.
	bool any = false;
	// The word "resource" ends the item list, so it cannot serve as the name of an item.
	while (fTokens[*at].kind != Token::kEnd
		&& !(fTokens[*at].kind == Token::kWord && fTokens[*at].text == "resource")) {
		if (!ParseItem(at, &data))
			return false;
		any = true;
	}
	if (!any)
		return Fail(name.line, "resource \"" + name.text + "\" has no data");
	// Negated in 64 bits, because 2147483648 has no positive 32-bit form.
	int32 idValue = id.negative ? int32(-int64(id.number)) : int32(id.number);
	status_t status =
		fArchive.Add(type_code(type.number), idValue, name.text, data.data(), data.size());
	if (status == B_NAME_IN_USE)
		return Fail(keyword.line,
			"resource \"" + name.text + "\" repeats a type with an id or name already used");
	if (status != B_OK)
		return Fail(keyword.line,
			"resource \"" + name.text + "\" cannot be stored (bad name or archive too large)");
	return true;
}

// Appends one item's bytes to `data` and moves `at` past all its tokens. The item's word is
// followed at least by the end token, so looking one further is within bounds; going beyond that
// needs the previous token checked first.
bool ResourceCompiler::ParseItem(size_t* at, std::vector<uint8>* data)
{
	const Token& kind = fTokens[*at];
	if (kind.kind != Token::kWord)
		return Fail(kind.line, "expected a data item, found " + kind.text);
	const std::string& word = kind.text;
	auto expectString = [&](const Token& t, const char* what) {
		return t.kind == Token::kString
			? true
			: Fail(t.line, std::string(what) + " needs a quoted string");
	};

	// Width in bytes, and whether the type is signed.
	static const std::map<std::string, std::pair<int, bool>> kIntegers = {
		{"int8", {1, true}},
		{"uint8", {1, false}},
		{"int16", {2, true}},
		{"uint16", {2, false}},
		{"int32", {4, true}},
		{"uint32", {4, false}},
		{"int64", {8, true}},
		{"uint64", {8, false}},
	};
	auto integer = kIntegers.find(word);
	if (integer != kIntegers.end()) {
		const Token& n = fTokens[*at + 1];
		if (n.kind != Token::kNumber)
			return Fail(n.line, word + " needs a number");
		int bytes = integer->second.first;
		bool isSigned = integer->second.second;
		// Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined.
		uint64 limit =
			bytes == 8 ? std::numeric_limits<uint64>::max() : (uint64(1) << (8 * bytes)) - 1;
		// For int8 the limit 255 halves to 127; a negative number may have magnitude 128, one more
		// than a positive one. Unsigned types refuse any minus sign, even in -0.
		uint64 positiveLimit = isSigned ? limit >> 1 : limit;
		if ((n.negative && (!isSigned || n.number > positiveLimit + 1))
			|| (!n.negative && n.number > positiveLimit))
			return Fail(n.line, n.text + " does not fit " + word);
		// Unsigned subtraction gives the two's complement, of which the low bytes are kept: -2 as
		// int16 is written FE FF.
		AppendLE(data, n.negative ? uint64(0) - n.number : n.number, bytes);
		*at += 2;
		return true;
	}
	if (word == "string" || word == "text") {
		if (!expectString(fTokens[*at + 1], word.c_str()))
			return false;
		const std::string& s = fTokens[*at + 1].text;
		data->insert(data->end(), s.begin(), s.end());
		if (word == "string")
			data->push_back(0);
		*at += 2;
		return true;
	}
	if (word == "hex") {
		if (!expectString(fTokens[*at + 1], "hex"))
			return false;
		// Holds the first digit of a pair, or -1 between pairs. Spaces are skipped wherever they
		// stand, so "0a1 b" gives the bytes 0a and 1b.
		int high = -1;
		for (char c : fTokens[*at + 1].text) {
			if (c == ' ')
				continue;
			int v = HexValue(c);
			if (v < 0)
				return Fail(kind.line, std::string("hex: not a hex digit '") + c + "'");
			if (high < 0) {
				high = v;
			} else {
				data->push_back(uint8(high * 16 + v));
				high = -1;
			}
		}
		// A digit still waiting for its partner means the count was odd.
		if (high >= 0)
			return Fail(kind.line, "hex: odd number of digits");
		*at += 2;
		return true;
	}
	if (word == "version") {
		size_t i = *at + 1;
		if (fTokens[i].kind != Token::kOpen)
			return Fail(fTokens[i].line,
				"version needs { major middle minor variety internal \"short\" \"long\" }");
		i++;
		// Built on the side, so that `data` receives only a complete record.
		std::vector<uint8> record;
		for (int field = 0; field < 5; field++, i++) {
			if (fTokens[i].kind != Token::kNumber || fTokens[i].negative
				|| fTokens[i].number > UINT32_MAX)
				return Fail(fTokens[i].line, "version: five unsigned 32-bit numbers come first");
			AppendLE(&record, fTokens[i].number, 4);
		}
		// The widths come from the struct's own fields, which keeps the record in step with
		// version_info.
		const size_t widths[2] = {sizeof(version_info::short_info),
			sizeof(version_info::long_info)};
		for (int field = 0; field < 2; field++, i++) {
			if (!expectString(fTokens[i], "version info"))
				return false;
			const std::string& s = fTokens[i].text;
			// A text must be shorter than its field so at least one zero follows it, and an inner
			// zero would end it early for readers.
			if (s.size() >= widths[field] || s.find('\0') != std::string::npos)
				return Fail(fTokens[i].line,
					std::string(field == 0 ? "short" : "long") + " info longer than "
						+ std::to_string(widths[field] - 1) + " bytes or holding a zero byte");
			record.insert(record.end(), s.begin(), s.end());
			// Fills the field with zeros: the text is already in, so only the remaining width is
			// added. In a 64-byte field "beta" is followed by 60 zeros.
			record.resize(record.size() + widths[field] - s.size(), 0);
		}
		if (fTokens[i].kind != Token::kClose)
			return Fail(fTokens[i].line, "version: expected }");
		data->insert(data->end(), record.begin(), record.end());
		*at = i + 1;
		return true;
	}
	if (word == "message") {
		const Token& code = fTokens[*at + 1];
		if ((code.kind != Token::kNumber && code.kind != Token::kFourCC) || code.negative
			|| code.number > UINT32_MAX)
			return Fail(code.line, "message needs a code ('abcd' or a number)");
		BMessage message(uint32(code.number));
		ssize_t size = message.FlattenedSize();
		if (size < 0)
			return Fail(code.line, "message cannot be flattened");
		std::vector<char> flat(static_cast<size_t>(size));
		if (message.Flatten(flat.data(), size) != B_OK)
			return Fail(code.line, "message cannot be flattened");
		data->insert(data->end(), flat.begin(), flat.end());
		*at += 2;
		return true;
	}
	if (word == "icon") {
		const Token& size = fTokens[*at + 1];
		if (size.kind != Token::kNumber || size.negative || size.number < 1 || size.number > 256)
			return Fail(size.line, "icon needs a size from 1 to 256");
		if (!expectString(fTokens[*at + 2], "icon"))
			return false;
		// Errors about the path use the item's line, while errors in the drawing name the icon
		// file.
		if (!ReadIcon(fTokens[*at + 2].text, int(size.number), kind.line, data))
			return false;
		*at += 3;
		return true;
	}
	if (word == "file") {
		if (!expectString(fTokens[*at + 1], "file"))
			return false;
		std::string path, bytes;
		if (!ResolvePath(fTokens[*at + 1].text, kind.line, &path))
			return false;
		if (!ReadWhole(path, &bytes))
			return Fail(kind.line, "cannot read " + path + ": " + strerror(errno));
		fInputs.push_back(path);
		data->insert(data->end(), bytes.begin(), bytes.end());
		*at += 2;
		return true;
	}
	return Fail(kind.line, "unknown data item '" + word + "'");
}

// Checks the text of the path only and does not look at the disk; a missing file is noticed when
// it is read.
bool ResourceCompiler::ResolvePath(const std::string& relative, int line, std::string* path)
{
	if (relative.empty() || relative[0] == '/')
		return Fail(line,
			"file \"" + relative + "\" must be relative to the definition's directory");
	std::istringstream parts(relative);
	std::string part;
	// Compares whole path parts, so "a/../b" is refused but "a..b" is an ordinary name.
	while (std::getline(parts, part, '/')) {
		if (part == "..")
			return Fail(line, "file \"" + relative + "\" may not leave the definition's directory");
	}
	*path = fBase + "/" + relative;
	return true;
}

// Pixels are gathered locally and appended at the end, so a faulty icon adds nothing to `data`.
// The result is size * size bytes, row by row, each a colour index.
bool ResourceCompiler::ReadIcon(const std::string& relative, int size, int line,
	std::vector<uint8>* data)
{
	std::string path, text;
	if (!ResolvePath(relative, line, &path))
		return false;
	if (!ReadWhole(path, &text))
		return Fail(line, "cannot read icon " + path + ": " + strerror(errno));
	fInputs.push_back(path);

	std::map<char, uint8> colours;
	std::vector<uint8> pixels;
	int rows = 0;
	int lineNumber = 0;
	std::istringstream lines(text);
	std::string row;
	while (std::getline(lines, row)) {
		lineNumber++;
		if (!row.empty() && row.back() == '\r')
			row.pop_back();
		// A row whose first visible character is '#' is a comment and one of blanks alone is
		// skipped; neither counts as a row.
		size_t first = row.find_first_not_of(" \t");
		if (first == std::string::npos || row[first] == '#')
			continue;
		if (row.compare(0, 7, "colour ") == 0) {
			if (rows > 0)
				return Fail(path, lineNumber, "colours are declared before the rows");
			std::istringstream fields(row.substr(7));
			std::string key, index, extra;
			fields >> key >> index;
			// The key must be a single byte, as rows are matched byte by byte; a third field is an
			// error.
			if (key.size() != 1 || index.empty() || (fields >> extra))
				return Fail(path, lineNumber, "expected: colour CHARACTER INDEX");
			char* end = nullptr;
			// Base 0 accepts prefixes, so 0x1f is 31 and 010 is octal 8.
			long value = strtol(index.c_str(), &end, 0);
			if (*end != '\0' || value < 0 || value > 255)
				return Fail(path, lineNumber, "colour index must be 0 to 255");
			if (colours.count(key[0]) != 0)
				return Fail(path, lineNumber, std::string("colour '") + key + "' declared twice");
			colours[key[0]] = uint8(value);
			continue;
		}
		// Trailing blanks count towards the width; only a carriage return was removed.
		if (int(row.size()) != size)
			return Fail(path, lineNumber,
				"row of " + std::to_string(row.size()) + " pixels, expected "
					+ std::to_string(size));
		// Surplus rows stop here, at the offending line; missing ones can be known only after the
		// loop.
		if (++rows > size)
			return Fail(path, lineNumber, "more than " + std::to_string(size) + " rows");
		for (char c : row) {
			auto colour = colours.find(c);
			if (colour == colours.end())
				return Fail(path, lineNumber, std::string("undeclared colour '") + c + "'");
			pixels.push_back(colour->second);
		}
	}
	if (rows != size)
		return Fail(path, lineNumber,
			std::to_string(rows) + " rows, expected " + std::to_string(size));
	data->insert(data->end(), pixels.begin(), pixels.end());
	return true;
}
