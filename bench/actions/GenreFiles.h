// The steps both generated libraries share: a file tagged with its genre the way the
// platform stores string attributes, one index over the tree, and a count of a query's hits.
#pragma once

#include <string>

#include <SupportDefs.h>

class GenreFiles {
public:
	// Creates `path` (which must not exist) with `Audio:Genre` holding genre and its NUL.
	static bool Create(const std::string& path, const std::string& genre, std::string* error);

	// Creates the `Audio:Genre` string index on the volume of root and fills it from the tree.
	static bool Index(const std::string& root, std::string* error);

	// Matches of predicate on the first query-capable volume, or a negative status.
	static int64 CountMatches(const char* predicate);
};
