/*
 * Prefers an absolute XDG_RUNTIME_DIR, otherwise builds a path from the effective user id; it
 * creates nothing.
 */
#include "RuntimeDirectory.h"

#include <cstdlib>
#include <unistd.h>

namespace bekit {

std::string RuntimeDirectory()
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime != nullptr && runtime[0] == '/')
		return std::string(runtime) + "/bekit";
	return "/tmp/bekit-" + std::to_string(geteuid());
}

}  // namespace bekit
