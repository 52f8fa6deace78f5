// BFile: a regular file's data, read and written through BPositionIO. Opening never
// blocks: a directory is refused with B_IS_A_DIRECTORY, any other node that is not a
// regular file (a FIFO, a socket, a device) with B_BAD_TYPE; the node is left untouched
// (not even emptied by B_ERASE_FILE, which has no effect on such nodes). A read-only file
// set to a query's hit known to be a regular file may open it only at the first call that
// needs more than the values the query read (ReadCache.h); that call then fails as the
// open would have.
#pragma once

#include <DataIO.h>
#include <Node.h>

class BFile : public BNode, public BPositionIO {
public:
	BFile();
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const char* path, uint32 openMode);
	BFile(const BDirectory* dir, const char* path, uint32 openMode);
	virtual ~BFile();

	// Open modes from StorageDefs.h. Setting a file again closes what it held.
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
	virtual void Unset() override;

	bool IsReadable() const;
	bool IsWritable() const;

	virtual ssize_t Read(void* buffer, size_t size) override;
	virtual ssize_t Write(const void* buffer, size_t size) override;
	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	virtual off_t Seek(off_t position, uint32 seekMode) override;
	virtual off_t Position() const override;
	virtual status_t SetSize(off_t size) override;
	virtual status_t GetSize(off_t* size) const override;

private:
	status_t OpenFile(const std::string& hostPath, uint32 openMode);
	// A directory is refused once open; a node known to be a regular file is not asked.
	status_t FinishOpen(uint32 openMode, bool regularFile = false);
	// Clears the O_NONBLOCK every open starts with, before the first read or write of data:
	// a file only asked for its attributes (the live discovery's) never pays for it.
	void BlockForData();

	uint32 fMode;
	bool fNonBlocking = false;
};
