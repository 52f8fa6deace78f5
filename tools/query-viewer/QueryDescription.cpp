/*
 * Reads genre terms joined by || one after another and gives up on the first thing that is
 * anything else, so the result is either every genre or the raw predicate, never a part of it.
 */
#include "QueryDescription.h"

#include <vector>

namespace {

const std::string kOpen = "('Audio:Genre'='";
const std::string kClose = "')";

// Reads one term at `at`; false when the text there is not a genre term.
bool ReadTerm(const std::string& text, size_t& at, std::string* genre)
{
	if (text.compare(at, kOpen.size(), kOpen) != 0)
		return false;
	at += kOpen.size();
	genre->clear();
	while (at < text.size()) {
		char c = text[at];
		// A backslash makes the next character literal, so an escaped quote does not end the
		// genre.
		if (c == '\\' && at + 1 < text.size()) {
			genre->push_back(text[at + 1]);
			at += 2;
		} else if (c == '\'') {
			if (text.compare(at, kClose.size(), kClose) != 0)
				return false;
			at += kClose.size();
			return true;
		} else {
			genre->push_back(c);
			at++;
		}
	}
	return false;
}

}  // namespace

std::string DescribeQuery(const std::string& predicate)
{
	std::vector<std::string> genres;
	size_t at = 0;
	std::string genre;
	while (ReadTerm(predicate, at, &genre)) {
		genres.push_back(genre);
		// Success needs a term to end the text: after a trailing || the next read fails and the
		// fallback applies.
		if (at == predicate.size()) {
			std::string text = genres.size() == 1 ? "Genre: " : "Genres: ";
			for (size_t i = 0; i < genres.size(); i++)
				text += (i ? ", " : "") + genres[i];
			return text;
		}
		if (predicate.compare(at, 2, "||") != 0)
			break;
		at += 2;
	}
	return "Query: " + predicate;
}
