// BEntry: a named location in a directory, which may or may not hold a node.
//
// An entry is valid when its directory exists; Exists() tells whether the leaf is there.
// Paths are mapped (PathMapping.h) and held as absolute host paths.
#pragma once

#include <string>

#include <sys/stat.h>

#include <EntryRef.h>
#include <StorageDefs.h>
#include <SupportDefs.h>

class BDirectory;
class BPath;

class BEntry {
public:
	BEntry();
	BEntry(const char* path, bool traverse = false);
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const BEntry& other);
	virtual ~BEntry();

	BEntry& operator=(const BEntry& other);
	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

	status_t SetTo(const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	void Unset();
	status_t InitCheck() const;

	bool Exists() const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetStat(struct stat* st) const;
	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	status_t GetParent(BEntry* entry) const;
	status_t GetParent(BDirectory* dir) const;
	// Copies the leaf name (at most B_FILE_NAME_LENGTH bytes with its NUL).
	status_t GetName(char* buffer) const;
	status_t GetNodeRef(node_ref* ref) const;

	// Renames within the directory (a leaf) or to a path; index entries follow the node.
	status_t Rename(const char* path, bool clobber = false);
	status_t MoveTo(BDirectory* dir, const char* path = nullptr, bool clobber = false);
	// Removes the node (a directory only when empty) and its index entries.
	status_t Remove();

	// bekit: the absolute host path ("" when not initialised).
	const char* bekit_Path() const { return fPath.c_str(); }

private:
	friend class BDirectory;
	// `parentChecked`: the caller has just seen the parent be a directory.
	status_t SetToHostPath(std::string path, bool traverse, bool canonical = false,
		bool parentChecked = false);

	std::string fPath;
	status_t fStatus;
	// Set from a ref a query confirmed: the stamp under which the leaf was seen there
	// (0: none), which Exists takes while it holds.
	uint64 fConfirmedGeneration = 0;
	bigtime_t fConfirmedAt = 0;
};

// The ref of the entry at `path` (mapped); the entry need not exist, its directory must.
status_t get_ref_for_path(const char* path, entry_ref* ref);
