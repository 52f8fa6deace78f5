/*
 * Reads the signature, launch flags and icons stored in an executable's resources and checks a
 * caller's signature against them. A damaged field leaves its error text while the other fields
 * are still read.
 */
#include "AppIdentity.h"

#include <AppFileInfo.h>

#include <cstring>
#include <strings.h>

namespace bekit {

uint32 AppIdentity::LaunchFlags() const
{
	// Without stored flags a program gets one socket per process, so no start is handed over.
	return hasFlags ? flags : uint32(B_MULTIPLE_LAUNCH);
}

AppIdentity ReadIdentity(const char* path)
{
	AppIdentity identity;
	BAppFileInfo info(path);
	identity.status = info.InitCheck();
	if (identity.status != B_OK) {
		identity.error = info.Resources().ErrorText();
		return identity;
	}
	char signature[B_MIME_TYPE_LENGTH];
	// B_ENTRY_NOT_FOUND means the attribute is absent, which is no error.
	status_t status = info.GetSignature(signature);
	if (status == B_OK)
		identity.signature = signature;
	else if (status != B_ENTRY_NOT_FOUND)
		identity.error = "BEOS:APP_SIG is malformed";
	uint32 flags;
	status = info.GetAppFlags(&flags);
	if (status == B_OK) {
		identity.hasFlags = true;
		identity.flags = flags;
	} else if (status != B_ENTRY_NOT_FOUND && identity.error.empty()) {
		// An earlier signature error is kept.
		identity.error = "BEOS:APP_FLAGS is malformed";
	}
	identity.hasLargeIcon = info.GetIcon(identity.largeIcon, B_LARGE_ICON) == B_OK;
	identity.hasMiniIcon = info.GetIcon(identity.miniIcon, B_MINI_ICON) == B_OK;
	return identity;
}

const AppIdentity& ReadOwnResources()
{
	// Initialised once, even when several threads make the first call.
	static const AppIdentity sIdentity = ReadIdentity("/proc/self/exe");
	return sIdentity;
}

bool SignatureMatches(const AppIdentity& identity, const char* given, std::string* error)
{
	if (identity.signature.empty())
		return true;
	// A null `given` disagrees with a stored signature.
	if (given != nullptr && strcasecmp(identity.signature.c_str(), given) == 0)
		return true;
	if (error != nullptr) {
		*error = std::string("the signature \"") + (given != nullptr ? given : "")
			+ "\" given to BApplication differs from \"" + identity.signature
			+ "\" in the executable's resources (BEOS:APP_SIG)";
	}
	return false;
}

}  // namespace bekit
