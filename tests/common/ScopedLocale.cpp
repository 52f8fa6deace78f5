/*
 * Swaps the locale variables in this process's environment for the life of an object. The
 * destructor clears them again before it restores the saved entries, so one added in between does
 * not survive. Only the environment changes: setlocale is not called, so the effect is on programs
 * started meanwhile.
 */
#include "ScopedLocale.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

bool IsLocaleVariable(const char* entry)
{
	return strncmp(entry, "LC_", 3) == 0 || strncmp(entry, "LANG=", 5) == 0
		|| strncmp(entry, "LANGUAGE=", 9) == 0;
}

void RemoveLocaleVariables()
{
	// unsetenv may shift the entries of environ, so the scan starts afresh after each removal and
	// ends with a pass that finds none.
	for (bool found = true; found;) {
		found = false;
		for (char** e = environ; *e != nullptr; e++) {
			if (IsLocaleVariable(*e)) {
				std::string name(*e, strcspn(*e, "="));
				unsetenv(name.c_str());
				found = true;
				break;
			}
		}
	}
}

void Set(const std::string& entry)
{
	// Splits at the first '=', so a value may hold more of them.
	size_t equals = entry.find('=');
	setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
}

}  // namespace

ScopedLocale::ScopedLocale(const std::vector<std::string>& settings)
{
	for (char** e = environ; *e != nullptr; e++) {
		if (IsLocaleVariable(*e))
			fSaved.emplace_back(*e);
	}
	RemoveLocaleVariables();
	for (const std::string& entry : settings)
		Set(entry);
}

ScopedLocale::~ScopedLocale()
{
	RemoveLocaleVariables();
	for (const std::string& entry : fSaved)
		Set(entry);
}

std::vector<std::vector<std::string>> ScopedLocale::Cases()
{
	return {{"LANG=C.UTF-8"}, {}, {"LC_ALL=C"}, {"LANG=C"}};
}

std::string ScopedLocale::Name(const std::vector<std::string>& settings)
{
	std::string name;
	for (const std::string& entry : settings)
		name += (name.empty() ? "" : " ") + entry;
	return name.empty() ? "no locale" : name;
}
