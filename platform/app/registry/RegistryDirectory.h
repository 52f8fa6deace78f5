// The per-user directory of registry sockets: $XDG_RUNTIME_DIR/bekit (or /tmp/bekit-UID when
// XDG_RUNTIME_DIR is not an absolute path). It is created with mode 0700 and refused when it
// is not a directory of the user's own or when anyone else may enter it, since whoever can
// reach a socket there can command the application behind it.
//
// Sockets are named from signatures so that no signature can name a file elsewhere:
// signatures compare without regard to case, so the name is the lower-cased signature with
// every byte outside [a-z0-9.+_-] written as %XX ('/' becomes %2f). A name that would be
// longer than kMaxPlainName keeps its first part and ends in '~' and a 64-bit hash of the
// whole. '@' never occurs in an escaped name; the registry's own suffixes start with it.
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

#include <string>
#include <sys/stat.h>

namespace bekit {

class RegistryDirectory {
public:
	static constexpr size_t kMaxPlainName = 80;

	RegistryDirectory() = default;
	~RegistryDirectory();
	RegistryDirectory(const RegistryDirectory&) = delete;
	RegistryDirectory& operator=(const RegistryDirectory&) = delete;

	// Whether Open makes the directory when it is missing (a registering application) or
	// only opens one that exists (a sender, a check).
	enum class Missing { kCreate, kFail };
	// Opens the directory. On failure `error` is a sentence naming the directory and the
	// fault.
	status_t Open(Missing missing, std::string* error);
	int Fd() const { return fFd; }
	const std::string& Path() const { return fPath; }
	// A path that reaches NAME inside the opened directory, short enough for a socket
	// address however deep the directory lies.
	std::string PathFor(const std::string& name) const;

	static std::string BasePath();
	static std::string SocketName(const char* signature);
	// B_OK when `st` describes a directory owned by `uid` with no permission for group or
	// others; B_PERMISSION_DENIED otherwise, with the reason.
	static status_t CheckDirectory(const struct stat& st, uid_t uid, const std::string& path,
		std::string* error);

private:
	int fFd = -1;
	std::string fPath;
};

}  // namespace bekit
