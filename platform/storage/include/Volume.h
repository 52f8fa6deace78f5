// BVolume: one entry of the volume table (see VolumeTable.h for where volumes come from).
// Its dev_t is derived from its root path, so it is the same in every process that reads
// the same table.
#pragma once

#include <string>

#include <SupportDefs.h>
#include <fs_info.h>

class BDirectory;

class BVolume {
public:
	BVolume();
	BVolume(dev_t device);
	BVolume(const BVolume& other);
	virtual ~BVolume();

	BVolume& operator=(const BVolume& other);
	bool operator==(const BVolume& other) const;
	bool operator!=(const BVolume& other) const { return !(*this == other); }

	status_t InitCheck() const;
	// B_BAD_VALUE when no volume of the current table has that dev_t.
	status_t SetTo(dev_t device);
	void Unset();

	dev_t Device() const;
	status_t GetRootDirectory(BDirectory* directory) const;
	// The root's base name ("/" for the host's root); buffer of B_FILE_NAME_LENGTH bytes.
	status_t GetName(char* name) const;

	// True exactly when the volume has an attribute index database.
	bool KnowsQuery() const;
	// True when the root's file system takes user extended attributes.
	bool KnowsAttr() const;
	bool KnowsMime() const;
	bool IsReadOnly() const;
	bool IsPersistent() const;
	bool IsRemovable() const;
	bool IsShared() const;
	off_t Capacity() const;
	off_t FreeBytes() const;

	// bekit: whether the volume is offline: its file system is not at its root now
	// (unmounted, replaced, emptied); its index is kept and its queries find nothing until
	// it comes back.
	bool bekit_IsOffline() const;

	// bekit: the volume's root as a host path ("" when not initialised).
	const char* bekit_Root() const { return fRoot.c_str(); }

private:
	friend class BQuery;
	friend class BVolumeRoster;
	void SetToEntry(dev_t device, const std::string& root, const std::string& database);

	dev_t fDevice;
	std::string fRoot;
	std::string fDatabase;
	status_t fStatus;
};
