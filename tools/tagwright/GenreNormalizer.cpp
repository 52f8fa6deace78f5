/*
 * Splits each raw tag value into genre names, appending to one list for all values, so repeats
 * across values are dropped too. A purely numeric value is looked up whole; otherwise leading
 * parenthesised references are peeled off in turn and the remaining text becomes a name.
 */
#include "GenreNormalizer.h"

#include <algorithm>

#include <taglib/id3v1genres.h>
#include <taglib/tstring.h>

namespace {

bool AllDigits(const std::string& text)
{
	// The three-digit limit keeps std::stoi in range; a longer number such as "1984" stays a plain
	// name.
	return !text.empty() && text.size() <= 3
		&& std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Trimmed(const std::string& text)
{
	const char* blanks = " \t\r\n";
	size_t first = text.find_first_not_of(blanks);
	if (first == std::string::npos)
		return std::string();
	size_t last = text.find_last_not_of(blanks);
	return text.substr(first, last - first + 1);
}

void AppendUnique(std::vector<std::string>& names, const std::string& name)
{
	if (name.empty())
		return;
	if (std::find(names.begin(), names.end(), name) == names.end())
		names.push_back(name);
}

// One value may hold several ID3v2.3 references followed by a refinement text:
// "(51)(39)" or "(4)Eurodisco". "((" starts a text that itself begins with "(".
void ParseValue(const std::string& raw, std::vector<std::string>& names)
{
	std::string rest = Trimmed(raw);
	if (AllDigits(rest)) {
		AppendUnique(names, GenreNormalizer::NameForNumber(std::stoi(rest)));
		return;
	}
	while (rest.size() > 1 && rest[0] == '(') {
		if (rest[1] == '(') {
			// Dropping one parenthesis turns "((Live)" into "(Live)", which is then kept as text.
			rest.erase(0, 1);
			break;
		}
		size_t close = rest.find(')');
		if (close == std::string::npos)
			break;
		std::string inner = rest.substr(1, close - 1);
		if (AllDigits(inner))
			AppendUnique(names, GenreNormalizer::NameForNumber(std::stoi(inner)));
		else if (inner == "RX")
			AppendUnique(names, "Remix");
		else if (inner == "CR")
			AppendUnique(names, "Cover");
		else
			break;  // not a reference: the parenthesis belongs to the name
		// "(51)(39)" leaves "(39)" for another turn; "(4)Eurodisco" leaves "Eurodisco", which ends
		// the loop.
		rest = Trimmed(rest.substr(close + 1));
	}
	AppendUnique(names, Trimmed(rest));
}

}  // namespace

std::string GenreNormalizer::NameForNumber(int number)
{
	// Three digits can reach 999, beyond the single byte ID3v1 has for a genre.
	if (number < 0 || number > 255)
		return std::string();
	return TagLib::ID3v1::genre(number).to8Bit(true);
}

std::vector<std::string> GenreNormalizer::Normalize(const std::vector<std::string>& values)
{
	std::vector<std::string> names;
	for (const std::string& value : values)
		ParseValue(value, names);
	return names;
}
