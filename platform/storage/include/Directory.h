// BDirectory: a directory node, its entries, and creation of files and directories in it.
// Relative paths given to its methods are taken inside the directory.
#pragma once

#include <dirent.h>

#include <EntryList.h>
#include <Node.h>

class BEntry;
class BFile;

class BDirectory : public BNode, public BEntryList {
public:
	BDirectory();
	BDirectory(const BDirectory& other);
	BDirectory(const entry_ref* ref);
	BDirectory(const node_ref* ref);
	BDirectory(const BEntry* entry);
	BDirectory(const char* path);
	BDirectory(const BDirectory* dir, const char* path);
	virtual ~BDirectory();

	BDirectory& operator=(const BDirectory& other);

	status_t SetTo(const entry_ref* ref);
	// A node_ref names a directory only when it is a volume's root or was seen through
	// this process; otherwise B_ENTRY_NOT_FOUND.
	status_t SetTo(const node_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	virtual void Unset() override;

	status_t GetEntry(BEntry* entry) const;
	bool IsRootDirectory() const;

	status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
	// True when `path` names an entry of one of the flavours in nodeFlags (not followed).
	bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
	bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;

	// Entries in the host's directory order, without "." and "..".
	virtual status_t GetNextEntry(BEntry* entry, bool traverse = false) override;
	virtual status_t GetNextRef(entry_ref* ref) override;
	virtual status_t Rewind() override;
	virtual int32 CountEntries() override;

	// Creates (or, unless failIfExists, truncates) a file and opens it read-write.
	status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);
	status_t CreateDirectory(const char* path, BDirectory* dir);

private:
	std::string ChildPath(const char* path) const;
	status_t NextName(std::string* name);

	DIR* fDir;
};

// Creates `path` (mapped) and any missing parents with `mode`.
status_t create_directory(const char* path, mode_t mode);
