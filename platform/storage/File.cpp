/*
 * Opens regular files by ref, entry, path or directory plus path, and reads, writes, seeks and
 * resizes them through the descriptor its base BNode manages. A successful open ends in
 * FinishOpen, which turns away other kinds of node and records the mode. The descriptor stays
 * non-blocking until the first read or write calls BlockForData. For a confirmed ref the real open
 * may be deferred, so the data methods call Opened() before they check the mode or touch the
 * descriptor.
 */
#include "File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Directory.h>
#include <Entry.h>
#include <Errors.h>

#include "HostPaths.h"

namespace {

// Every open is non-blocking: a FIFO or a device at a file's place must never hang the
// caller in open(); such a node is refused once open (FinishOpen).
int OpenFlags(uint32 openMode)
{
	// B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, for example, becomes O_WRONLY | O_NONBLOCK |
	// O_CREAT | O_TRUNC.
	int flags = 0;
	switch (openMode & 3) {
		case B_WRITE_ONLY: flags = O_WRONLY; break;
		case B_READ_WRITE: flags = O_RDWR; break;
		default: flags = O_RDONLY; break;
	}
	flags |= O_NONBLOCK;
	if (openMode & B_CREATE_FILE)
		flags |= O_CREAT;
	// O_EXCL is defined only together with O_CREAT, so B_FAIL_IF_EXISTS without B_CREATE_FILE has
	// no effect.
	if ((openMode & B_FAIL_IF_EXISTS) && (openMode & B_CREATE_FILE))
		flags |= O_EXCL;
	if (openMode & B_ERASE_FILE)
		flags |= O_TRUNC;
	if (openMode & B_OPEN_AT_END)
		flags |= O_APPEND;
	return flags;
}

}  // namespace

BFile::BFile() : fMode(0)
{}

BFile::BFile(const entry_ref* ref, uint32 openMode) : fMode(0)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : fMode(0)
{
	SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode) : fMode(0)
{
	SetTo(path, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) : fMode(0)
{
	SetTo(dir, path, openMode);
}

BFile::~BFile()
{}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	Unset();
	bool regularFile = false;
	// Only a plain read may take the confirmed entry: creating, erasing or appending has to happen
	// in the open itself.
	if (openMode == B_READ_ONLY && AdoptConfirmedEntry(ref, true, &regularFile))
		return FinishOpen(openMode, regularFile);
	status_t status = OpenRef(ref, OpenFlags(openMode));
	if (status != B_OK)
		return status;
	return FinishOpen(openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	Unset();
	if (!entry)
		return fCStatus = B_BAD_VALUE;
	if (entry->InitCheck() != B_OK)
		return fCStatus = entry->InitCheck();
	return SetTo(entry->bekit_Path(), openMode);
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	Unset();
	if (!path || !path[0])
		return fCStatus = B_BAD_VALUE;
	return OpenFile(bekit::CanonicalEntryPath(bekit::HostPathFor(path, true)), openMode);
}

status_t BFile::OpenFile(const std::string& host, uint32 openMode)
{
	// The permission bits matter only when the open creates the file, and the process's umask
	// still narrows them.
	status_t status = OpenHostPath(host, OpenFlags(openMode), 0644);
	if (status != B_OK)
		return status;
	return FinishOpen(openMode);
}

// Each refusal calls Unset() first and writes fCStatus after it, so that the specific error is
// what InitCheck() reports.
status_t BFile::FinishOpen(uint32 openMode, bool regularFile)
{
	// A node may be opened by path for its attributes alone; a file is open for its data.
	if (OpenedByPathOnly()) {
		Unset();
		return fCStatus = B_PERMISSION_DENIED;
	}
	struct stat st;
	if (regularFile) {
		// A query's hit known to be one (ReadCache.h); a deferred node checks when it opens.
	} else if (fstat(FD(), &st) != 0 || S_ISDIR(st.st_mode)) {
		Unset();
		return fCStatus = B_IS_A_DIRECTORY;
	} else if (!S_ISREG(st.st_mode)) {
		Unset();
		return fCStatus = B_BAD_TYPE;
	}
	// Reads and writes of the regular file block as usual (BlockForData).
	fNonBlocking = true;
	fMode = openMode;
	return B_OK;
}

void BFile::BlockForData()
{
	// Cleared before the attempt, so the switch is tried once per open and later reads and writes
	// skip the extra calls.
	fNonBlocking = false;
	int flags = fcntl(FD(), F_GETFL);
	// Only O_NONBLOCK is taken out of the flags read back; O_APPEND from B_OPEN_AT_END must
	// survive.
	if (flags >= 0 && (flags & O_NONBLOCK) != 0)
		fcntl(FD(), F_SETFL, flags & ~O_NONBLOCK);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
	Unset();
	if (!dir || dir->InitCheck() != B_OK || !path)
		return fCStatus = B_BAD_VALUE;
	if (path[0] == '/')
		return SetTo(path, openMode);
	// An empty path joins to the directory itself, which a read-only open then refuses as
	// B_IS_A_DIRECTORY.
	std::string host = bekit::NormalizePath(bekit::JoinPath(dir->bekit_Path(), path));
	return SetTo(host.c_str(), openMode);
}

void BFile::Unset()
{
	BNode::Unset();
	fMode = 0;
	fNonBlocking = false;
}

bool BFile::IsReadable() const
{
	// The mask leaves the access bits, so B_READ_WRITE | B_OPEN_AT_END still counts as readable
	// and, below, as writable.
	return InitCheck() == B_OK && ((fMode & 3) == B_READ_ONLY || (fMode & 3) == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
	return InitCheck() == B_OK && ((fMode & 3) == B_WRITE_ONLY || (fMode & 3) == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	// Opened() may carry out a deferred open, so InitCheck() is asked after it to report how that
	// went.
	if (Opened() != B_OK)
		return InitCheck();
	if (!IsReadable())
		return B_NOT_ALLOWED;
	if (fNonBlocking)
		BlockForData();
	// One call, no loop: fewer bytes than asked may come back, and 0 means the end of the file.
	ssize_t got = read(FD(), buffer, size);
	return got < 0 ? bekit::StatusFromErrno(errno) : got;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (Opened() != B_OK)
		return InitCheck();
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (fNonBlocking)
		BlockForData();
	// May also write less than asked. With B_OPEN_AT_END each write lands at the end of the file,
	// wherever Seek() left the position.
	ssize_t wrote = write(FD(), buffer, size);
	return wrote < 0 ? bekit::StatusFromErrno(errno) : wrote;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (Opened() != B_OK)
		return InitCheck();
	if (!IsReadable())
		return B_NOT_ALLOWED;
	if (position < 0)
		return B_BAD_VALUE;
	if (fNonBlocking)
		BlockForData();
	// pread leaves the file position alone, so ReadAt() does not disturb a sequence of Read()
	// calls.
	ssize_t got = pread(FD(), buffer, size, position);
	return got < 0 ? bekit::StatusFromErrno(errno) : got;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (Opened() != B_OK)
		return InitCheck();
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (position < 0)
		return B_BAD_VALUE;
	if (fNonBlocking)
		BlockForData();
	ssize_t wrote = pwrite(FD(), buffer, size, position);
	return wrote < 0 ? bekit::StatusFromErrno(errno) : wrote;
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (Opened() != B_OK)
		return InitCheck();
	// An unknown mode ends as -1 and is refused below, before the kernel sees it.
	int whence = seekMode == SEEK_CUR ? SEEK_CUR
		: seekMode == SEEK_END        ? SEEK_END
		: seekMode == SEEK_SET        ? SEEK_SET
									  : -1;
	if (whence < 0)
		return B_BAD_VALUE;
	// A position past the end is allowed; the file grows only when something is written there.
	off_t result = lseek(FD(), position, whence);
	return result < 0 ? off_t(bekit::StatusFromErrno(errno)) : result;
}

off_t BFile::Position() const
{
	if (Opened() != B_OK)
		return InitCheck();
	// Moving by 0 from the current place changes nothing and answers where that is.
	off_t result = lseek(FD(), 0, SEEK_CUR);
	return result < 0 ? off_t(bekit::StatusFromErrno(errno)) : result;
}

status_t BFile::SetSize(off_t size)
{
	if (Opened() != B_OK)
		return InitCheck();
	if (size < 0)
		return B_BAD_VALUE;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	// Shrinking cuts the data off, growing fills with zeros; the file position stays, even if it
	// is now past the end.
	if (ftruncate(FD(), size) != 0)
		return bekit::StatusFromErrno(errno);
	return B_OK;
}

status_t BFile::GetSize(off_t* size) const
{
	if (Opened() != B_OK)
		return InitCheck();
	if (!size)
		return B_BAD_VALUE;
	struct stat st;
	// Asked of the kernel on each call, so growth through another descriptor shows.
	if (fstat(FD(), &st) != 0)
		return bekit::StatusFromErrno(errno);
	*size = st.st_size;
	return B_OK;
}
