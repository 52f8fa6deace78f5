/*
 * Implements byte streams in three layers. The base class refuses reads and writes and builds the
 * exact variants on the virtual Read and Write. The positioned class turns Read and Write into
 * ReadAt and WriteAt at the current position, which it then moves by Seek. The two memory classes
 * supply those primitives, one over a heap buffer it owns and grows, the other over a caller's
 * buffer of fixed size. Errors travel as negative values in the same return type as byte counts
 * and offsets.
 */
#include "DataIO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Errors.h"

// --- BDataIO

BDataIO::BDataIO() = default;

BDataIO::~BDataIO() = default;

ssize_t BDataIO::Read(void*, size_t)
{
	return B_UNSUPPORTED;
}

ssize_t BDataIO::Write(const void*, size_t)
{
	return B_UNSUPPORTED;
}

status_t BDataIO::Flush()
{
	return B_OK;
}

// Repeats Read until `size` bytes have arrived, so short reads are fine: asked for 10 and given 4,
// it next asks for 6 at offset 4.
status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytes)
{
	size_t done = 0;
	status_t status = B_OK;
	while (done < size) {
		ssize_t n = Read(static_cast<char*>(buffer) + done, size - done);
		if (n < 0) {
			status = status_t(n);
			break;
		}
		// Zero means no more data; going on would loop forever.
		if (n == 0) {
			status = B_IO_ERROR;
			break;
		}
		done += size_t(n);
	}
	// Set on failure too, so the caller learns how much of the buffer was filled.
	if (bytes != nullptr)
		*bytes = done;
	return status;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytes)
{
	size_t done = 0;
	status_t status = B_OK;
	while (done < size) {
		ssize_t n = Write(static_cast<const char*>(buffer) + done, size - done);
		if (n < 0) {
			status = status_t(n);
			break;
		}
		// A Write that takes nothing, such as one at the end of a fixed buffer, ends the loop as
		// an error.
		if (n == 0) {
			status = B_IO_ERROR;
			break;
		}
		done += size_t(n);
	}
	if (bytes != nullptr)
		*bytes = done;
	return status;
}

// --- BPositionIO

BPositionIO::BPositionIO() = default;

BPositionIO::~BPositionIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return ssize_t(position);
	ssize_t n = ReadAt(position, buffer, size);
	// Only the bytes really transferred move the position; an error or end of data leaves it
	// alone.
	if (n > 0)
		Seek(position + n, SEEK_SET);
	return n;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return ssize_t(position);
	ssize_t n = WriteAt(position, buffer, size);
	if (n > 0)
		Seek(position + n, SEEK_SET);
	return n;
}

status_t BPositionIO::SetSize(off_t)
{
	return B_UNSUPPORTED;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// Seek is not const, but measuring leaves the position as it was.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t saved = self->Position();
	if (saved < 0)
		return status_t(saved);
	off_t end = self->Seek(0, SEEK_END);
	// The position is put back before `end` is checked, so a failed seek to the end also goes
	// through the restore.
	self->Seek(saved, SEEK_SET);
	if (end < 0)
		return status_t(end);
	*size = end;
	return B_OK;
}

namespace {

// New position for a seek on a buffer of `length` bytes, or a negative status.
off_t SeekTarget(off_t position, uint32 seekMode, off_t current, off_t length)
{
	off_t base;
	switch (seekMode) {
		case SEEK_SET: base = 0; break;
		case SEEK_CUR: base = current; break;
		case SEEK_END: base = length; break;
		default: return B_BAD_VALUE;
	}
	// The overflow test comes before the addition because signed overflow is undefined. With
	// length 10, SEEK_END and -3 give 7, while -11 is refused; a target past the end is allowed.
	if ((position > 0 && base > std::numeric_limits<off_t>::max() - position)
		|| base + position < 0)
		return B_BAD_VALUE;
	return base + position;
}

}  // namespace

// --- BMallocIO

BMallocIO::BMallocIO() : fBlockSize(256), fMallocSize(0), fLength(0), fData(nullptr), fPosition(0)
{}

BMallocIO::~BMallocIO()
{
	std::free(fData);
}

void BMallocIO::SetBlockSize(size_t blockSize)
{
	fBlockSize = blockSize == 0 ? 1 : blockSize;
}

status_t BMallocIO::Reserve(size_t size)
{
	if (size <= fMallocSize)
		return B_OK;
	// Rounds up to whole blocks, then at least doubles to keep repeated small writes cheap. With
	// blocks of 256, 300 bytes allocate 512; needing 600 later rounds to 768, but doubling makes
	// it 1024.
	size_t newSize = (size + fBlockSize - 1) / fBlockSize * fBlockSize;
	newSize = std::max(newSize, fMallocSize * 2);
	// The result is held apart from fData because a failed realloc leaves the old block valid and
	// still owned.
	char* data = static_cast<char*>(std::realloc(fData, newSize));
	if (data == nullptr)
		return B_NO_MEMORY;
	fData = data;
	fMallocSize = newSize;
	return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	if (size_t(position) >= fLength)
		return 0;
	size_t n = std::min(size, fLength - size_t(position));
	std::memcpy(buffer, fData + position, n);
	return ssize_t(n);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	if (size == 0)
		return 0;
	// An unsigned sum that wraps ends up smaller than `size`, which the next test catches.
	size_t end = size_t(position) + size;
	if (end < size)
		return B_BAD_VALUE;
	status_t status = Reserve(end);
	if (status != B_OK)
		return status;
	// A write past the end leaves a gap that realloc did not clear. With length 4, writing 2 bytes
	// at 10 zeroes bytes 4 to 9 and makes the length 12.
	if (size_t(position) > fLength)
		std::memset(fData + fLength, 0, size_t(position) - fLength);
	std::memcpy(fData + position, buffer, size);
	fLength = std::max(fLength, end);
	return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = SeekTarget(position, seekMode, fPosition, off_t(fLength));
	if (target >= 0)
		fPosition = target;
	return target;
}

off_t BMallocIO::Position() const
{
	return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	// Size 0 gives the memory back, while shrinking to any other size keeps the allocation.
	// Neither moves the position.
	if (size == 0) {
		std::free(fData);
		fData = nullptr;
		fMallocSize = 0;
		fLength = 0;
		return B_OK;
	}
	status_t status = Reserve(size_t(size));
	if (status != B_OK)
		return status;
	if (size_t(size) > fLength)
		std::memset(fData + fLength, 0, size_t(size) - fLength);
	fLength = size_t(size);
	return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = off_t(fLength);
	return B_OK;
}

// --- BMemoryIO

BMemoryIO::BMemoryIO(void* data, size_t length)
	: fReadOnly(false), fBuffer(static_cast<char*>(data)), fLength(length), fBufferSize(length),
	  fPosition(0)
{}

// The const_cast only lets both constructors share one pointer field; fReadOnly makes WriteAt and
// SetSize refuse.
BMemoryIO::BMemoryIO(const void* data, size_t length)
	: fReadOnly(true), fBuffer(const_cast<char*>(static_cast<const char*>(data))), fLength(length),
	  fBufferSize(length), fPosition(0)
{}

BMemoryIO::~BMemoryIO() = default;

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	if (size_t(position) >= fLength)
		return 0;
	size_t n = std::min(size, fLength - size_t(position));
	std::memcpy(buffer, fBuffer + position, n);
	return ssize_t(n);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	if (size_t(position) >= fBufferSize)
		return 0;
	// The buffer cannot grow, so a write is cut at its end: 6 bytes at position 5 of an 8-byte
	// buffer store 3 and return 3.
	size_t n = std::min(size, fBufferSize - size_t(position));
	std::memcpy(fBuffer + position, buffer, n);
	fLength = std::max(fLength, size_t(position) + n);
	return ssize_t(n);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = SeekTarget(position, seekMode, fPosition, off_t(fLength));
	if (target >= 0)
		fPosition = target;
	return target;
}

off_t BMemoryIO::Position() const
{
	return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	// The size may move only within the buffer given at construction; fBufferSize keeps that limit
	// after fLength has shrunk.
	if (size < 0 || size_t(size) > fBufferSize)
		return B_BAD_VALUE;
	if (size_t(size) > fLength)
		std::memset(fBuffer + fLength, 0, size_t(size) - fLength);
	fLength = size_t(size);
	return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = off_t(fLength);
	return B_OK;
}
