// The trees whose new or changed audio files the index keeper hands to tagwright:
// `tagwright --watch DIR...` adds them, `--unwatch DIR...` removes them. Nothing outside
// them is ever tagged by the keeper.
//
// File: $XDG_CONFIG_HOME/bekit/tagwright-watch, one canonical directory path per line,
// written whole to a fresh temporary file beside it and renamed over it; never read or
// written through a symbolic link.
#pragma once

#include <string>
#include <vector>

class WatchList {
public:
	static std::string FilePath();
	// The recorded trees; none when the file is missing or unreadable.
	static std::vector<std::string> Load();
	// Answers false with a sentence naming the file when it cannot be written.
	static bool Save(const std::vector<std::string>& trees, std::string* error);
	// Whether `path` is one of `trees` or lies below one.
	static bool Covers(const std::vector<std::string>& trees, const std::string& path);
	// --watch (add) or --unwatch: canonical paths of `dirs` into or out of the list;
	// reports on `out` and problems on `err`; answers the exit status.
	static int Change(const std::vector<std::string>& dirs, bool add, FILE* out, FILE* err);
};
