// The running program's identity as its own executable's resources state it, read once.
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

#include <string>

namespace bekit {

struct AppIdentity {
	// B_OK: resources read. B_NAME_NOT_FOUND: the executable carries none (tools, tests); the
	// program then runs under the signature it gives, with multiple launch. Anything else:
	// the resources are damaged (`error` says how), treated like none.
	status_t status = B_NO_INIT;
	std::string error;
	std::string signature;  // BEOS:APP_SIG without its zero byte; empty when absent
	bool hasFlags = false;
	uint32 flags = 0;  // BEOS:APP_FLAGS; meaningful when hasFlags
	bool hasLargeIcon = false;
	bool hasMiniIcon = false;
	uint8 largeIcon[32 * 32] = {};  // in the colour map of IconColorMap.h
	uint8 miniIcon[16 * 16] = {};

	// The launch mode to use: the flags' when present, else multiple launch.
	uint32 LaunchFlags() const;
};

// The identity read from /proc/self/exe on first use; every later call answers the same.
const AppIdentity& ReadOwnResources();

// Reads the identity of the executable or archive at `path`.
AppIdentity ReadIdentity(const char* path);

// Whether `given` (the signature passed to BApplication) agrees with the identity. MIME
// types compare without regard to case. No signature in the resources agrees with anything.
// On disagreement `error` holds a sentence naming both signatures.
bool SignatureMatches(const AppIdentity& identity, const char* given, std::string* error);

}  // namespace bekit
