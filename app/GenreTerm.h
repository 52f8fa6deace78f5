// The query predicate that matches one genre as plain text, and the attribute it asks.
#pragma once

#include <String.h>

class GenreTerm {
public:
	// The attribute the program reads genres from.
	static constexpr const char kAttribute[] = "Audio:Genre";

	// "('Audio:Genre'='*')": every file with a genre.
	static BString Any();
	// "('Audio:Genre'='" + genre + "')", with every character the query language treats
	// specially (quotes, backslash, pattern characters) preceded by a backslash, so that
	// "Rock'n'Roll" or "*" match only files whose value is exactly that text.
	static BString For(const char* genre);
	// Appends the term for `genre` to `predicate`.
	static void AppendTo(BString& predicate, const char* genre);
};
