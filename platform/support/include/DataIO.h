// Byte streams: BDataIO reads and writes in sequence, BPositionIO adds positions
// (BFile derives from it). BMallocIO grows a heap buffer; BMemoryIO wraps a fixed one.
#pragma once

#include <SupportDefs.h>

#include <cstdio>

class BDataIO {
public:
	BDataIO();
	virtual ~BDataIO();

	// Bytes transferred (possibly fewer than asked; 0 at the end), or a negative status.
	// The base class supports neither and answers B_UNSUPPORTED.
	virtual ssize_t Read(void* buffer, size_t size);
	virtual ssize_t Write(const void* buffer, size_t size);
	virtual status_t Flush();

	// Loop until all `size` bytes are transferred. A short stream answers B_IO_ERROR
	// (also for writes); `bytes` receives what was transferred.
	status_t ReadExactly(void* buffer, size_t size, size_t* bytes = nullptr);
	status_t WriteExactly(const void* buffer, size_t size, size_t* bytes = nullptr);

	BDataIO(const BDataIO&) = delete;
	BDataIO& operator=(const BDataIO&) = delete;
};

class BPositionIO : public BDataIO {
public:
	BPositionIO();
	virtual ~BPositionIO();

	// Read/Write at Position(), moving it on.
	virtual ssize_t Read(void* buffer, size_t size) override;
	virtual ssize_t Write(const void* buffer, size_t size) override;

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;

	// seekMode is SEEK_SET, SEEK_CUR or SEEK_END; answers the new position or a status.
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;

	virtual status_t SetSize(off_t size);
	// The default measures by seeking to the end and back.
	virtual status_t GetSize(off_t* size) const;
};

// A growing heap buffer. Writing past the end grows it (zero-filled gaps).
class BMallocIO : public BPositionIO {
public:
	BMallocIO();
	virtual ~BMallocIO();

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	virtual off_t Seek(off_t position, uint32 seekMode) override;
	virtual off_t Position() const override;
	virtual status_t SetSize(off_t size) override;
	virtual status_t GetSize(off_t* size) const override;

	// Allocation granularity in bytes.
	void SetBlockSize(size_t blockSize);
	const void* Buffer() const { return fData; }
	size_t BufferLength() const { return fLength; }

private:
	status_t Reserve(size_t size);

	size_t fBlockSize;
	size_t fMallocSize;
	size_t fLength;
	char* fData;
	off_t fPosition;
};

// A fixed buffer owned by the caller; never grows. A const buffer is read-only.
class BMemoryIO : public BPositionIO {
public:
	BMemoryIO(void* data, size_t length);
	BMemoryIO(const void* data, size_t length);
	virtual ~BMemoryIO();

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	virtual off_t Seek(off_t position, uint32 seekMode) override;
	virtual off_t Position() const override;
	// Only shrinks or regrows within the buffer's capacity.
	virtual status_t SetSize(off_t size) override;
	virtual status_t GetSize(off_t* size) const override;

private:
	bool fReadOnly;
	char* fBuffer;
	size_t fLength;
	size_t fBufferSize;
	off_t fPosition;
};
