// Host path helpers shared by the Storage Kit (not part of the public API).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <SupportDefs.h>

namespace bekit {

// Mapped and made absolute against the working directory; repeated and trailing slashes
// removed. With `normalize`, "." and ".." components are resolved lexically too.
std::string HostPathFor(const char* path, bool normalize);
// Lexical clean-up of an absolute path: "//", "." and ".." resolved, no trailing slash.
std::string NormalizePath(const std::string& path);
// "/a/b" -> "/a", "/a" -> "/", "/" -> "/".
std::string ParentPath(const std::string& path);
// "/a/b" -> "b", "/" -> "/".
std::string LeafName(const std::string& path);
// Joins a directory and a relative path with one slash.
std::string JoinPath(const std::string& dir, const std::string& leaf);
// True when `path` is `root` or lies below it.
bool PathIsWithin(const std::string& path, const std::string& root);

// errno -> status, with ENOTSUP/EOPNOTSUPP as B_UNSUPPORTED and ENAMETOOLONG/ERANGE on
// names as B_NAME_TOO_LONG.
status_t StatusFromErrno(int error);

// The whole content of a regular file at `path` (links followed), for the kit's own small
// configuration files. Never waits on what is there: a FIFO, a socket or a device answers
// B_BAD_TYPE, a directory B_IS_A_DIRECTORY, a missing file B_ENTRY_NOT_FOUND.
status_t ReadRegularFile(const std::string& path, std::string* text);

}  // namespace bekit

struct entry_ref;

namespace bekit {

class DirectoryHandle;

// The parent directory resolved through symbolic links, joined with the leaf; the lexical
// path when the parent does not exist.
std::string CanonicalEntryPath(const std::string& hostPath);
// The host path a ref names: its cached directory path, checked to still be the directory
// (inode and volume) the ref was made for. B_ENTRY_NOT_FOUND otherwise.
status_t PathForRef(const entry_ref* ref, std::string* path);
// As PathForRef, and a handle of the ref's directory (DirectoryHandles.h) to reach the leaf
// by name: cached, or opened now. The handle is null for the leaves "." and "..", when the
// directory cannot be opened, and while the process keeps no handles (their default); the
// path is right either way.
status_t DirectoryForRef(const entry_ref* ref, std::string* path,
	std::shared_ptr<const DirectoryHandle>* handle);
// Calls `step` with the handle's descriptor, or with AT_FDCWD and the whole path when there
// is no handle. A step that fails with ENOENT through a directory that has been removed
// meanwhile (its inode number may name a new directory now) is taken again by path, and the
// handle is forgotten. Answers what the step answers; errno as it left it.
int AtRef(const entry_ref* ref, const std::string& path,
	std::shared_ptr<const DirectoryHandle>* handle,
	const std::function<int(int dirFd, const char* name)>& step);
// The ref of a canonical host path; its parent directory must exist.
status_t RefForPath(const std::string& hostPath, entry_ref* ref);
// The dev_t of the volume holding a canonical host path, 0 when no volume holds it.
dev_t DeviceForPath(const std::string& hostPath);

}  // namespace bekit
