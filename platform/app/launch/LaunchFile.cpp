/*
 * Three independent static functions with no shared state: one resolves a ref to a host path, one
 * finds a file's MIME type, one makes a path absolute. The type lookup asks the stored attribute
 * first and opens the file only when that yields nothing.
 */
#include "LaunchFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Entry.h>
#include <EntryRef.h>
#include <Path.h>

namespace bekit {

bool LaunchFile::PathOf(const entry_ref& ref, std::string* path)
{
	BEntry entry(&ref);
	BPath hostPath;
	if (entry.InitCheck() != B_OK || entry.GetPath(&hostPath) != B_OK || !hostPath.Path())
		return false;
	*path = hostPath.Path();
	return true;
}

std::string LaunchFile::TypeOf(const std::string& path)
{
	// The attribute as the storage kit keeps it: user.NAME holds exactly its bytes.
	char buffer[512];
	// An attribute longer than 511 bytes makes getxattr fail with ERANGE, and the guess below
	// takes over.
	ssize_t length = getxattr(path.c_str(), "user.BEOS:TYPE", buffer, sizeof buffer - 1);
	if (length > 0) {
		std::string type(buffer, static_cast<size_t>(length));
		while (!type.empty() && type.back() == '\0')
			type.pop_back();
		if (!type.empty())
			return type;
	}

	guchar head[4096];
	gsize headLength = 0;
	// O_NONBLOCK keeps a FIFO without a writer from hanging the open. O_NOFOLLOW makes a symbolic
	// link fail here, which leaves the guess to the name alone.
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
	if (fd >= 0) {
		struct stat st;
		if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
			ssize_t n = read(fd, head, sizeof head);
			headLength = n > 0 ? static_cast<gsize>(n) : 0;
		}
		close(fd);
	}
	gchar* contentType =
		g_content_type_guess(path.c_str(), headLength ? head : nullptr, headLength, nullptr);
	gchar* mime = contentType ? g_content_type_get_mime_type(contentType) : nullptr;
	std::string result = mime ? mime : "";
	g_free(mime);
	g_free(contentType);
	return result;
}

std::string LaunchFile::Absolute(const std::string& path)
{
	gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
	std::string result = absolute ? absolute : path;
	g_free(absolute);
	return result;
}

}  // namespace bekit
