/*
 * Maps signatures to socket file names and opens the one directory that holds them, after checking
 * its owner and mode. Open keeps the checked descriptor in fFd and PathFor builds paths through
 * it, so replacing the directory at fPath later does not redirect them. PathFor therefore needs a
 * successful Open first, while SocketName and CheckDirectory work without an object.
 */
#include "RegistryDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "RuntimeDirectory.h"
#include "NameHash.h"

namespace bekit {

RegistryDirectory::~RegistryDirectory()
{
	if (fFd >= 0)
		close(fFd);
}

std::string RegistryDirectory::BasePath()
{
	return bekit::RuntimeDirectory();
}

std::string RegistryDirectory::SocketName(const char* signature)
{
	std::string name;
	for (const char* p = signature != nullptr ? signature : ""; *p != '\0'; p++) {
		unsigned char c = static_cast<unsigned char>(*p);
		if (c >= 'A' && c <= 'Z')
			c = static_cast<unsigned char>(c - 'A' + 'a');
		if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '_'
			|| c == '-') {
			name.push_back(char(c));
		} else {
			// Three characters and the terminating zero fill the four bytes. '%' is itself
			// escaped, as %25, so an escape cannot be confused with plain text.
			char escape[4];
			snprintf(escape, sizeof escape, "%%%02x", c);
			name += escape;
		}
	}
	// "." and ".." are directory entries, not names; no signature reduces to them anyway
	// since a valid one holds '/', but a hostile caller's could.
	if (name.empty() || name == "." || name == ".." || name.size() > kMaxPlainName) {
		// The hash is taken before the name is cut, so long names that share their first part
		// still get different hashes unless the hash itself collides.
		char suffix[24];
		snprintf(suffix, sizeof suffix, "~%016llx",
			static_cast<unsigned long long>(bekit::NameHash(name)));
		// The suffix takes 17 characters, '~' and 16 hex digits, so at most 63 of the name stay
		// and the result fits in 80. A 100-byte name keeps 63, or 62 or 61 when the cut would fall
		// inside an escape.
		size_t keep = name.size() > kMaxPlainName - 17 ? kMaxPlainName - 17 : name.size();
		// Never cut an escape in half.
		if (keep >= 1 && name[keep - 1] == '%')
			keep -= 1;
		else if (keep >= 2 && name[keep - 2] == '%')
			keep -= 2;
		name = name.substr(0, keep);
		if (name == "." || name == "..")
			name.clear();
		name += suffix;
	}
	return name;
}

status_t RegistryDirectory::CheckDirectory(const struct stat& st, uid_t uid,
	const std::string& path, std::string* error)
{
	char why[160] = "";
	if (!S_ISDIR(st.st_mode))
		snprintf(why, sizeof why, "is not a directory");
	else if (st.st_uid != uid)
		snprintf(why, sizeof why, "belongs to uid %u, not to you (uid %u)", unsigned(st.st_uid),
			unsigned(uid));
	else if ((st.st_mode & 077) != 0)
		snprintf(why, sizeof why, "is open to others (mode %04o; it must be 0700)",
			unsigned(st.st_mode & 07777));
	else
		return B_OK;
	if (error != nullptr)
		*error = "application registry directory " + path + " " + why;
	return B_PERMISSION_DENIED;
}

status_t RegistryDirectory::Open(Missing missing, std::string* error)
{
	// The old descriptor goes first, so a failed Open leaves fFd at -1.
	if (fFd >= 0) {
		close(fFd);
		fFd = -1;
	}
	fPath = BasePath();
	if (missing == Missing::kCreate && mkdir(fPath.c_str(), 0700) != 0 && errno != EEXIST) {
		// Saved at once, because building the string may change errno.
		int e = errno;
		if (error != nullptr)
			*error = "cannot create application registry directory " + fPath + ": " + strerror(e);
		return bekit_status_from_errno(e);
	}
	// O_NOFOLLOW: a symbolic link planted in its place is refused, not followed.
	int fd = open(fPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) {
		int e = errno;
		if (error != nullptr) {
			*error = "cannot open application registry directory " + fPath + ": "
				+ (e == ELOOP || e == ENOTDIR ? std::string("not a directory")
											  : std::string(strerror(e)));
		}
		return e == ELOOP || e == ENOTDIR ? B_PERMISSION_DENIED : bekit_status_from_errno(e);
	}
	// Examined through the descriptor, so the directory checked is the one kept.
	struct stat st;
	if (fstat(fd, &st) != 0) {
		int e = errno;
		close(fd);
		if (error != nullptr)
			*error = "cannot examine application registry directory " + fPath + ": " + strerror(e);
		return bekit_status_from_errno(e);
	}
	status_t status = CheckDirectory(st, geteuid(), fPath, error);
	if (status != B_OK) {
		close(fd);
		return status;
	}
	fFd = fd;
	return B_OK;
}

std::string RegistryDirectory::PathFor(const std::string& name) const
{
	return "/proc/self/fd/" + std::to_string(fFd) + "/" + name;
}

}  // namespace bekit
