/*
 * Reads a source in one pass, cutting each line at its first blank into a key and the rest. A
 * `description` line switches the loop to taking every later line as it is. Once the input ends,
 * the required fields and the usage lines are checked. Read adds to what the object already holds,
 * so it should be given a fresh one, and a failed read leaves it partly filled.
 */
#include "ManualSource.h"

#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& text)
{
	size_t begin = text.find_first_not_of(" \t");
	if (begin == std::string::npos)
		return "";
	size_t end = text.find_last_not_of(" \t");
	return text.substr(begin, end - begin + 1);
}

// "LEFT | RIGHT" into its two trimmed halves; false without the bar.
bool Split(const std::string& text, std::string* left, std::string* right)
{
	// The first bar divides, so later ones stay in the text: "-d X | a | b" gives "-d X" and "a |
	// b".
	size_t bar = text.find(" | ");
	if (bar == std::string::npos)
		return false;
	*left = Trim(text.substr(0, bar));
	*right = Trim(text.substr(bar + 3));
	return !left->empty() && !right->empty();
}

std::vector<std::string> Words(const std::string& text)
{
	std::istringstream in(text);
	std::vector<std::string> words;
	for (std::string word; in >> word;)
		words.push_back(word);
	return words;
}

}  // namespace

bool ManualSource::Read(const std::string& path, std::string* error)
{
	std::ifstream in(path);
	if (!in) {
		*error = path + ": cannot read";
		return false;
	}
	std::string line;
	int number = 0;
	// `number` is captured by reference, so the message names the line being read, or the last
	// line for the checks after the loop. Returning false lets callers write `return fail(...)`.
	auto fail = [&](const std::string& what) {
		*error = path + ":" + std::to_string(number) + ": " + what;
		return false;
	};
	bool inDescription = false;
	while (std::getline(in, line)) {
		number++;
		// This comes before the skip below, so blank lines and lines starting with '#' are kept in
		// the description.
		if (inDescription) {
			description.push_back(line);
			continue;
		}
		if (line.empty() || line[0] == '#')
			continue;
		size_t space = line.find(' ');
		std::string key = line.substr(0, space);
		std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
		std::string left, right;
		// Each branch tests the key and its text together, so a known key with unusable text
		// reaches the final else and is an error. A repeated name, summary, operands or see line
		// replaces the earlier one; usage, option, values and exit lines add up.
		if (key == "name" && !rest.empty())
			name = rest;
		else if (key == "summary" && !rest.empty())
			summary = rest;
		else if (key == "usage" && !rest.empty())
			usages.push_back(rest);
		else if (key == "option" && Split(rest, &left, &right)) {
			std::vector<std::string> words = Words(left);
			if (words[0][0] != '-')
				return fail("an option starts with its flag");
			std::string argument;
			// Single blanks are put between placeholders whatever the source's spacing, since
			// Completion counts them.
			for (size_t i = 1; i < words.size(); i++)
				argument += (i > 1 ? " " : "") + words[i];
			options.push_back({words[0], argument, right});
		} else if (key == "values" && Split(rest, &left, &right))
			values.emplace_back(left, right);
		else if (key == "operands" && !rest.empty())
			operands = Words(rest);
		else if (key == "exit" && Split(rest, &left, &right))
			exits.emplace_back(left, right);
		else if (key == "see" && !rest.empty())
			see = Words(rest);
		else if (key == "description" && rest.empty())
			inDescription = true;
		else
			return fail("cannot read \"" + line + "\"");
	}
	if (name.empty() || summary.empty() || usages.empty())
		return fail("a manual needs a name, a summary and a usage line");
	for (const std::string& usage : usages) {
		// The blank is part of the comparison: for the name "tag", "tagger FILE" is refused while
		// "tag FILE" and a bare "tag" pass.
		if (usage.compare(0, name.size() + 1, name + " ") != 0 && usage != name)
			return fail("the usage line \"" + usage + "\" does not start with " + name);
	}
	return true;
}
