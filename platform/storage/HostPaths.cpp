/*
 * Turns paths into canonical host paths and refs, and back, with text-only helpers underneath and
 * file system lookups on top. HostPathFor makes a path absolute, CanonicalEntryPath resolves the
 * links in its parent, and RefForPath records the directory's device, inode and path. PathForRef
 * goes the other way and checks that record against the disk. DirectoryForRef adds a directory
 * handle where it can, and AtRef uses the handle and path it filled in, falling back to the path.
 */
#include "HostPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <vector>

#include <Errors.h>

#include "PathMapping.h"

namespace bekit {

// "/a/./b/../c" collects a and b, drops b at "..", adds c and gives "/a/c". This works on text
// alone, so ".." after a symbolic link steps back over the link's name, not to the parent of its
// target.
std::string NormalizePath(const std::string& path)
{
	std::vector<std::string> parts;
	size_t i = 0;
	while (i < path.size()) {
		size_t j = path.find('/', i);
		if (j == std::string::npos)
			j = path.size();
		std::string part = path.substr(i, j - i);
		if (part.empty() || part == ".") {
		} else if (part == "..") {
			// A ".." at the root stays at the root: "/../a" gives "/a".
			if (!parts.empty())
				parts.pop_back();
		} else
			parts.push_back(part);
		i = j + 1;
	}
	std::string out;
	for (const std::string& part : parts)
		out += "/" + part;
	return out.empty() ? "/" : out;
}

static std::string CollapseSlashes(const std::string& path)
{
	std::string out;
	out.reserve(path.size());
	for (char c : path) {
		if (c == '/' && !out.empty() && out.back() == '/')
			continue;
		out += c;
	}
	// The size test keeps the root: "//" becomes "/", not an empty string.
	while (out.size() > 1 && out.back() == '/')
		out.pop_back();
	return out;
}

std::string HostPathFor(const char* path, bool normalize)
{
	std::string mapped = MapPath(path ? path : "");
	if (mapped.empty() || mapped[0] != '/') {
		char cwd[B_PATH_NAME_LENGTH];
		std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
		// An empty path means the working directory itself.
		mapped = mapped.empty() ? base : base + "/" + mapped;
	}
	return normalize ? NormalizePath(mapped) : CollapseSlashes(mapped);
}

std::string ParentPath(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	// Cutting "/a" at its slash would leave an empty string, so the root is answered by name.
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

std::string LeafName(const std::string& path)
{
	if (path == "/")
		return "/";
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, const std::string& leaf)
{
	if (leaf.empty())
		return dir;
	if (dir.empty())
		return leaf;
	if (dir.back() == '/')
		return dir + leaf;
	return dir + "/" + leaf;
}

bool PathIsWithin(const std::string& path, const std::string& root)
{
	if (root == "/")
		return !path.empty() && path[0] == '/';
	// The prefix must end at a component: for the root "/a/b", "/a/b/c" has a slash at index 4 and
	// is inside, while "/a/bc" has a "c" there and is not.
	return path.compare(0, root.size(), root) == 0
		&& (path.size() == root.size() || path[root.size()] == '/');
}

status_t StatusFromErrno(int error)
{
	switch (error) {
		case ENOTSUP: return B_UNSUPPORTED;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		default: return bekit_status_from_errno(error);
	}
}

status_t ReadRegularFile(const std::string& path, std::string* text)
{
	int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return StatusFromErrno(errno);
	struct stat st;
	status_t status = B_OK;
	// Checked on the open descriptor, so the file judged is the one read, even if the path is
	// replaced meanwhile.
	if (fstat(fd, &st) != 0)
		status = StatusFromErrno(errno);
	else if (S_ISDIR(st.st_mode))
		status = B_IS_A_DIRECTORY;
	else if (!S_ISREG(st.st_mode))
		status = B_BAD_TYPE;
	// A failed open leaves the caller's text as it was; after this point a failure may leave it
	// empty or partly filled.
	text->clear();
	char buffer[4096];
	while (status == B_OK) {
		ssize_t got = read(fd, buffer, sizeof buffer);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			status = StatusFromErrno(errno);
		if (got <= 0)
			break;
		text->append(buffer, size_t(got));
	}
	close(fd);
	return status;
}

}  // namespace bekit

#include <climits>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>

#include <fcntl.h>

#include <EntryRef.h>

#include "DirectoryHandles.h"
#include "VolumeTable.h"

namespace bekit {

// Only the parent is resolved, so a link as the leaf is kept: if "/a/l" links to "/b", "/a/l/x"
// becomes "/b/x" but "/a/l" stays.
std::string CanonicalEntryPath(const std::string& hostPath)
{
	if (hostPath == "/")
		return hostPath;
	std::string parent = ParentPath(hostPath);
	char resolved[PATH_MAX];
	if (!realpath(parent.c_str(), resolved))
		return hostPath;
	std::string leaf = LeafName(hostPath);
	// These leaves name directories rather than entries, so the whole path is resolved.
	if (leaf == "." || leaf == "..") {
		if (realpath(hostPath.c_str(), resolved))
			return resolved;
		return hostPath;
	}
	return JoinPath(resolved, leaf);
}

dev_t DeviceForPath(const std::string& hostPath)
{
	auto table = VolumeTable::Current();
	const VolumeInfo* volume = table->ForPath(hostPath);
	return volume ? volume->device : 0;
}

// Success means the directory is still the ref's own; whether the leaf exists in it is not
// checked.
status_t PathForRef(const entry_ref* ref, std::string* path)
{
	if (!ref || !ref->name || !ref->name[0])
		return B_BAD_VALUE;
	const char* dir = ref->bekit_directory_path();
	if (!dir[0])
		return B_ENTRY_NOT_FOUND;
	// A leaf never reaches into another directory.
	if (strchr(ref->name, '/'))
		return B_BAD_VALUE;
	struct stat st;
	// The inode comparison catches a different directory that now stands at the same path.
	if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_ino != ref->directory)
		return B_ENTRY_NOT_FOUND;
	// Device 0 is what DeviceForPath gives when no volume holds the path, so there is nothing to
	// compare.
	if (ref->device != 0) {
		// The recent table settles a match; a miss is asked of the current one.
		auto table = VolumeTable::Recent();
		const VolumeInfo* volume = table->ForPath(dir);
		if ((!volume || volume->device != ref->device) && DeviceForPath(dir) != ref->device)
			return B_ENTRY_NOT_FOUND;
	}
	if (strcmp(ref->name, ".") == 0)
		*path = dir;
	else if (strcmp(ref->name, "..") == 0)
		*path = ParentPath(dir);
	else
		*path = JoinPath(dir, ref->name);
	return B_OK;
}

status_t DirectoryForRef(const entry_ref* ref, std::string* path,
	std::shared_ptr<const DirectoryHandle>* handle)
{
	// Reset first, so that the early returns below leave a null handle and not one from an earlier
	// call.
	handle->reset();
	status_t status = PathForRef(ref, path);
	if (status != B_OK || strcmp(ref->name, ".") == 0 || strcmp(ref->name, "..") == 0)
		return status;
	// PathForRef has just seen the path lead to the ref's directory. Without a cache, opening
	// a handle here only to drop it would cost more than the path.
	const char* dir = ref->bekit_directory_path();
	DirectoryHandles& handles = DirectoryHandles::Default();
	if (handles.Capacity() == 0)
		return B_OK;
	*handle = handles.Find(ref->device, ref->directory, dir);
	if (!*handle) {
		*handle = handles.Open(ref->device, dir);
		if (*handle && (*handle)->Inode() != ref->directory) {
			// Replaced in between: not the ref's directory, and not to be found as it.
			handles.Forget(ref->device, dir, handle->get());
			handle->reset();
		}
	}
	// Still a success without a handle, as the path is enough to reach the leaf.
	return B_OK;
}

int AtRef(const entry_ref* ref, const std::string& path,
	std::shared_ptr<const DirectoryHandle>* handle,
	const std::function<int(int dirFd, const char* name)>& step)
{
	if (!*handle)
		return step(AT_FDCWD, path.c_str());
	int result = step((*handle)->FD(), ref->name);
	// Saved at once, because the calls below may change errno before the caller reads it.
	int error = errno;
	// ENOENT in a directory that still exists is the real answer. Only a removed one leads to a
	// second try, so `step` must bear being called twice.
	if (result < 0 && error == ENOENT && (*handle)->IsRemoved()) {
		DirectoryHandles::Default().Forget(ref->device, ref->bekit_directory_path(), handle->get());
		// Later calls with the same handle variable then go straight to the path.
		handle->reset();
		return step(AT_FDCWD, path.c_str());
	}
	errno = error;
	return result;
}

status_t RefForPath(const std::string& hostPath, entry_ref* ref)
{
	// The root has no parent to be a leaf of, so it becomes "." in "/", which PathForRef turns
	// back into "/".
	std::string dir = hostPath == "/" ? "/" : ParentPath(hostPath);
	std::string leaf = hostPath == "/" ? "." : LeafName(hostPath);
	struct stat st;
	if (stat(dir.c_str(), &st) != 0)
		return StatusFromErrno(errno);
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	// The ref is changed only from here on, so a failed lookup leaves it as it was. The two
	// setters below also drop any confirmation it carried.
	ref->device = DeviceForPath(dir);
	ref->directory = st.st_ino;
	ref->bekit_set_directory_path(dir.c_str());
	return ref->set_name(leaf.c_str());
}

}  // namespace bekit
