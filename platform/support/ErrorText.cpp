// Status descriptions, and strerror() that knows them.
//
// Programs on this platform print a status with strerror(), as the system library of the
// original platform describes every kit status. bekit defines strerror itself: a program
// linked against bekit resolves strerror here before libc, and every errno value still
// gets libc's text, so nothing else linked into the process notices.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Errors.h"

namespace {

struct Description {
	status_t code;
	const char* text;
};

// Searched from the top before libc is asked, so a status listed here gets this text even where
// libc has its own.
constexpr Description kDescriptions[] = {
	{B_OK, "No error"},
	{B_ERROR, "General system error"},
	{B_NO_MEMORY, "Out of memory"},
	{B_IO_ERROR, "General input/output error"},
	{B_PERMISSION_DENIED, "Permission denied"},
	{B_BAD_INDEX, "Index not in range for the data set"},
	{B_BAD_TYPE, "Bad argument type passed to function"},
	{B_BAD_VALUE, "Bad value"},
	{B_MISMATCHED_VALUES, "Mismatched values passed to function"},
	{B_NAME_NOT_FOUND, "Name not found"},
	{B_NAME_IN_USE, "Name in use"},
	{B_TIMED_OUT, "Operation timed out"},
	{B_INTERRUPTED, "Interrupted system call"},
	{B_WOULD_BLOCK, "Operation would block"},
	{B_CANCELED, "Operation canceled"},
	{B_NO_INIT, "Initialization failed"},
	{B_BUSY, "Device/File/Resource busy"},
	{B_NOT_ALLOWED, "Operation not allowed"},
	{B_BAD_DATA, "Bad data"},
	{B_BAD_THREAD_ID, "Operation on invalid thread"},
	{B_BAD_PORT_ID, "Bad port ID"},
	{B_BAD_REPLY, "Bad reply"},
	{B_BAD_HANDLER, "Bad handler"},
	{B_ALREADY_RUNNING, "Already running"},
	{B_LAUNCH_FAILED, "Launch failed"},
	{B_UNKNOWN_MIME_TYPE, "Unknown MIME type"},
	{B_LAUNCH_FAILED_EXECUTABLE, "The application could not be started"},
	{B_LAUNCH_FAILED_APP_NOT_FOUND, "Application not found"},
	{B_LAUNCH_FAILED_NO_PREFERRED_APP, "No preferred application for this file type"},
	{B_NOT_A_MESSAGE, "Data is not a message"},
	{B_FILE_ERROR, "Invalid file descriptor"},
	{B_FILE_EXISTS, "File or directory already exists"},
	{B_ENTRY_NOT_FOUND, "No such file or directory"},
	{B_NAME_TOO_LONG, "File or directory name too long"},
	{B_NOT_A_DIRECTORY, "Not a directory"},
	{B_DIRECTORY_NOT_EMPTY, "Directory not empty"},
	{B_DEVICE_FULL, "No space left on device"},
	{B_READ_ONLY_DEVICE, "Read-only file system"},
	{B_IS_A_DIRECTORY, "Is a directory"},
	{B_NO_MORE_FDS, "Too many open files"},
	{B_CROSS_DEVICE_LINK, "Cross-device link"},
	{B_LINK_LIMIT, "Too many symbolic links"},
	{B_BUSTED_PIPE, "Broken pipe"},
	{B_UNSUPPORTED, "Operation not supported"},
	{B_VOLUME_OFFLINE,
		"offline (its file system is not mounted there; its index is kept until it comes back)"},
};

// One buffer per thread, so threads describing errors at the same time do not overwrite each
// other's text.
thread_local char tFallback[128];

// Calling strerror here would come back to the one defined below and recurse; strerror_r goes to
// libc. The text may lie in tFallback, so it holds only until this thread's next call.
const char* libc_text(int error)
{
	// glibc's strerror_r for errno values: the GNU variant, which may return a static text.
	return strerror_r(error, tFallback, sizeof tFallback);
}

}  // namespace

// Maps an errno value to a kit status. Several values can share one status, so the original errno
// cannot always be recovered from the result.
status_t bekit_status_from_errno(int error)
{
	switch (error) {
		case 0: return B_OK;
		case ENOENT: return B_ENTRY_NOT_FOUND;
		// Linux reports a missing extended attribute as ENODATA, so it reads as "not found" just
		// as a missing file does.
		case ENODATA: return B_ENTRY_NOT_FOUND;
		case EACCES: return B_PERMISSION_DENIED;
		case EEXIST: return B_FILE_EXISTS;
		case ENOSPC: return B_DEVICE_FULL;
		case EDQUOT: return B_DEVICE_FULL;
		case ENOMEM: return B_NO_MEMORY;
		case EINVAL: return B_BAD_VALUE;
		case EBUSY: return B_BUSY;
		case EPERM: return B_NOT_ALLOWED;
		case EIO: return B_IO_ERROR;
		case EBADF: return B_FILE_ERROR;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
		case EROFS: return B_READ_ONLY_DEVICE;
		case EISDIR: return B_IS_A_DIRECTORY;
		case EMFILE: return B_NO_MORE_FDS;
		case ENFILE: return B_NO_MORE_FDS;
		case EXDEV: return B_CROSS_DEVICE_LINK;
		case ELOOP: return B_LINK_LIMIT;
		case EPIPE: return B_BUSTED_PIPE;
		case ENOTSUP: return B_UNSUPPORTED;
		case EINTR: return B_INTERRUPTED;
		case ETIMEDOUT: return B_TIMED_OUT;
		// EWOULDBLOCK is the same number as EAGAIN on Linux, so a case of its own would be a
		// duplicate label.
		case EAGAIN: return B_WOULD_BLOCK;
		case ERANGE: return B_BAD_VALUE;
		case E2BIG: return B_BAD_VALUE;
		// An errno without a kit status is kept as an offset from the base, which
		// bekit_status_description subtracts again to find libc's text.
		default: return B_POSIX_ERROR_BASE + error;
	}
}

// Tries the table, then errno values carried above the base, then plain positive errno values, and
// last a generic text. The caller does not own the result and should copy it to keep it, since
// some answers lie in per-thread buffers that a later call reuses.
const char* bekit_status_description(status_t status)
{
	for (const Description& d : kDescriptions)
		if (d.code == status)
			return d.text;
	// Both ends are exclusive: offsets 1 to 0xfff are taken as errno values, and the base itself
	// is not.
	if (status > B_POSIX_ERROR_BASE && status < B_POSIX_ERROR_BASE + 0x1000)
		return libc_text(status - B_POSIX_ERROR_BASE);
	if (status > 0)
		return libc_text(status);
	static thread_local char tUnknown[64];
	// The cast prints a negative status as its 32-bit pattern: -2, if the table lacks it, would
	// show as 0xfffffffe.
	std::snprintf(tUnknown, sizeof tUnknown, "Unknown status 0x%08x",
		static_cast<unsigned>(status));
	return tUnknown;
}

// The C linkage and signature must match libc's for this to take its place. The const_cast serves
// that signature only: table texts are literals and must not be written to.
extern "C" char* strerror(int error) noexcept
{
	return const_cast<char*>(bekit_status_description(error));
}
