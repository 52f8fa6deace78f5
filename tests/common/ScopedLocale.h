// The locale the programs a test starts are given, for one scope: every locale variable
// (LANG, LANGUAGE, LC_*) is removed, then the given ones are set; all are put back at the
// end. CI and minimal systems set none, so "none at all" is a case of its own.
#pragma once

#include <string>
#include <vector>

class ScopedLocale {
public:
	// settings: "NAME=VALUE" entries; none for no locale at all.
	explicit ScopedLocale(const std::vector<std::string>& settings);
	~ScopedLocale();
	ScopedLocale(const ScopedLocale&) = delete;
	ScopedLocale& operator=(const ScopedLocale&) = delete;

	// The cases a locale-independent program must answer alike: none, C, and UTF-8.
	static std::vector<std::vector<std::string>> Cases();
	// A readable name for a case ("no locale", "LC_ALL=C").
	static std::string Name(const std::vector<std::string>& settings);

private:
	std::vector<std::string> fSaved;  // "NAME=VALUE" as they were
};
