/*
 * In test builds, kills the process at a named point chosen through an environment variable.
 */
#include "KillPoint.h"

#ifdef BEKIT_TEST_HOOKS

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bekit::testhook {

namespace {

struct Target {
	bool armed = false;
	std::string name;
	long count = 1;
};

const Target& TargetFromEnvironment()
{
	// The static is initialized once, so changing the variable after the first call has no effect.
	static const Target target = [] {
		Target t;
		const char* value = getenv("BEKIT_DEBUG_KILL_AT");
		if (!value || !*value)
			return t;
		std::string text(value);
		size_t colon = text.find(':');
		t.name = text.substr(0, colon);
		// A count below 1 or one that is no number becomes 1.
		if (colon != std::string::npos)
			t.count = std::max(1L, strtol(text.c_str() + colon + 1, nullptr, 10));
		t.armed = !t.name.empty();
		return t;
	}();
	return target;
}

std::atomic<long> sPassed(0);

}  // namespace

void KillPoint(const char* name)
{
	const Target& target = TargetFromEnvironment();
	if (!target.armed || target.name != name)
		return;
	// fetch_add returns the old count, hence the + 1: "save:3" kills on the third pass through
	// "save".
	if (sPassed.fetch_add(1) + 1 >= target.count)
		raise(SIGKILL);
}

}  // namespace bekit::testhook

#endif
