/*
 * Decides whether an index database may be used, and makes its directory and file when asked to.
 * The directory is opened first and judged through its descriptor, and the database name is then
 * looked up relative to that descriptor, so a path changed in between cannot lead to another
 * directory. One set of rules judges both. Refusals and failures end in one function that warns
 * and fills the caller's error, while a directory or database that isn't there is answered without
 * a warning.
 */
#include "IndexDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>

#include "HostPaths.h"

namespace bekit {

namespace {

// Group and others may neither read nor write.
constexpr mode_t kOpenToOthers = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

status_t Refuse(const std::string& sentence, status_t status, std::string* error)
{
	static std::mutex lock;
	static std::set<std::string> warned;
	{
		std::lock_guard<std::mutex> guard(lock);
		// The insert succeeds only for a sentence not seen before, so a repeat prints nothing but
		// still reaches the caller through `error`.
		if (warned.insert(sentence).second)
			fprintf(stderr, "bekit: %s\n", sentence.c_str());
	}
	if (error != nullptr)
		*error = sentence;
	return status;
}

// The first rule broken gives the reason, so a link is named as a link rather than as a wrong
// type. Execute bits are not in the mask: a directory of mode 0711 passes, one of 0755 leaves 0044
// and is refused.
status_t Check(const struct stat& st, uid_t uid, bool directory, const std::string& path,
	std::string* error)
{
	const char* what = directory ? "index directory " : "index database ";
	char why[160] = "";
	if (S_ISLNK(st.st_mode))
		snprintf(why, sizeof why, "is a symbolic link; it is not followed");
	else if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
		snprintf(why, sizeof why, directory ? "is not a directory" : "is not a regular file");
	else if (st.st_uid != uid)
		snprintf(why, sizeof why, "belongs to uid %u, not to you (uid %u)", unsigned(st.st_uid),
			unsigned(uid));
	else if ((st.st_mode & kOpenToOthers) != 0)
		snprintf(why, sizeof why, "is open to others (mode %04o; it must be %s)",
			unsigned(st.st_mode & 07777), directory ? "0700" : "0600");
	else
		return B_OK;
	if (error != nullptr)
		*error = what + path + " " + why + "; the index there is not used";
	return B_PERMISSION_DENIED;
}

status_t Fail(const std::string& what, const std::string& path, int e, std::string* error)
{
	if (error != nullptr)
		*error = what + path + ": " + strerror(e);
	return StatusFromErrno(e);
}

// Creates the missing directories down to `directory`, each 0700.
status_t MakeDirectories(const std::string& directory, std::string* error)
{
	// The search starts at 1 to skip the root's slash: /a/b gives /a, then /a/b, where no slash is
	// left and the loop ends.
	for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
		std::string partial = directory.substr(0, slash);
		// EEXIST also comes for something that is not a directory; the open in Prepare finds that
		// out.
		if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
			return Fail("cannot create index directory ", partial, errno, error);
		if (slash == std::string::npos)
			return B_OK;
	}
}

}  // namespace

status_t IndexDirectory::CheckDirectory(const struct stat& st, uid_t uid, const std::string& path,
	std::string* error)
{
	return Check(st, uid, true, path, error);
}

status_t IndexDirectory::CheckDatabase(const struct stat& st, uid_t uid, const std::string& path,
	std::string* error)
{
	return Check(st, uid, false, path, error);
}

status_t IndexDirectory::Prepare(const std::string& database, bool create, struct stat* st,
	std::string* error)
{
	std::string directory = ParentPath(database);
	std::string name = database.substr(database.rfind('/') + 1);
	std::string why;
	if (create) {
		if (status_t made = MakeDirectories(directory, &why); made != B_OK)
			return Refuse(why, made, error);
	}

	int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (dirFd < 0) {
		// Kept at once, since the calls below may overwrite errno.
		int e = errno;
		struct stat seen;
		// This second look only words the reason; the answer is a refusal whatever it finds.
		if ((e == ELOOP || e == ENOTDIR) && lstat(directory.c_str(), &seen) == 0) {
			Check(seen, geteuid(), true, directory, &why);
			return Refuse(why, B_PERMISSION_DENIED, error);
		}
		if (e == ENOENT)
			return B_ENTRY_NOT_FOUND;
		status_t failed = Fail("cannot open index directory ", directory, e, &why);
		return Refuse(why, failed, error);
	}
	struct stat seen;
	status_t status = fstat(dirFd, &seen) == 0
		? CheckDirectory(seen, geteuid(), directory, &why)
		: Fail("cannot examine index directory ", directory, errno, &why);
	if (status != B_OK) {
		close(dirFd);
		return Refuse(why, status, error);
	}

	// O_PATH: the name itself is looked at, a link as a link, without needing to read it.
	int fd = openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
	// If the name vanishes between EEXIST and the second look, ENOENT brings one more attempt,
	// then it gives up.
	for (int attempt = 0; fd < 0 && errno == ENOENT && create && attempt < 2; attempt++) {
		// Exclusive: a name another process made meanwhile is looked at like any other.
		fd = openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
		if (fd < 0 && errno == EEXIST)
			fd = openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
	}
	// Saved before close, which may change errno.
	int e = errno;
	close(dirFd);
	if (fd < 0) {
		if (e == ENOENT)
			return B_ENTRY_NOT_FOUND;
		status_t failed = Fail("cannot open index database ", database, e, &why);
		return Refuse(why, failed, error);
	}
	// A file created just now passes through the same rules as one found.
	bool examined = fstat(fd, st) == 0;
	status = examined ? CheckDatabase(*st, geteuid(), database, &why)
					  : Fail("cannot examine index database ", database, errno, &why);
	close(fd);
	if (status == B_OK)
		return B_OK;
	// A directory or device at the name is a damaged index, as it always was.
	if (examined && !S_ISLNK(st->st_mode) && !S_ISREG(st->st_mode))
		status = B_BAD_DATA;
	return Refuse(why, status, error);
}

}  // namespace bekit
