/*
 * Implements a ref as a device, a directory inode and a leaf name, with its text in one buffer,
 * fStorage: the directory path, an optional copy of the confirmed leaf, then the name, each ended
 * by a null. The public name pointer normally points into that buffer, so changes of text go
 * through Store, which rebuilds it and re-aims the pointer. A confirmation remembers the device,
 * directory and leaf it was given for, and is handed out only while the public fields still match
 * them.
 */
#include "EntryRef.h"

#include <cstring>

#include <Errors.h>

entry_ref::entry_ref() : device(-1), directory(-1), name(nullptr)
{}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leaf)
	: device(dev), directory(dir), name(nullptr)
{
	// With no directory path, PathForRef cannot resolve the ref until bekit_set_directory_path()
	// supplies one.
	Store("", nullptr, leaf);
}

entry_ref::entry_ref(const entry_ref& other) : device(-1), directory(-1), name(nullptr)
{
	*this = other;
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this == &other)
		return *this;
	device = other.device;
	directory = other.directory;
	fConfirmedGeneration = other.fConfirmedGeneration;
	fConfirmedAt = other.fConfirmedAt;
	fConfirmedEpoch = other.fConfirmedEpoch;
	fConfirmedLeaf = other.fConfirmedLeaf;
	fConfirmedDevice = other.fConfirmedDevice;
	fConfirmedDirectory = other.fConfirmedDirectory;
	if (!other.name || other.Holds(other.name)) {
		// The buffer as it is, with the name where it stands in it.
		fStorage = other.fStorage;
		// The copied string has its own memory, so the pointer is rebuilt from its offset: a name
		// 5 bytes into the other buffer is 5 bytes into this one. fConfirmedLeaf is an offset
		// already and needs no such care.
		name = other.name ? fStorage.data() + (other.name - other.fStorage.data()) : nullptr;
	} else {
		// A holder pointed the name elsewhere.
		std::string leaf(other.name);
		Store(other.bekit_directory_path(), nullptr, leaf.c_str());
		fConfirmedAt = 0;
	}
	return *this;
}

entry_ref::~entry_ref()
{}

bool entry_ref::Holds(const char* text) const
{
	const char* begin = fStorage.data();
	// The size counts the stored nulls, so an empty name, which is nothing but its null, still
	// lies inside.
	return text >= begin && text < begin + fStorage.size();
}

// For "/a" with "x" as both confirmed leaf and name the buffer is "/a", null, "x", null, "x",
// null, with fConfirmedLeaf 3 and the name at 5. Without a confirmed leaf the old fConfirmedLeaf
// stays, so callers changing an existing ref must clear fConfirmedAt.
void entry_ref::Store(const char* directoryPath, const char* confirmedLeaf, const char* leaf)
{
	// Built aside, as the parts may lie in the buffer, then swapped in: both buffers keep
	// their room, so a ref set hit after hit allocates nothing.
	thread_local std::string tBuilt;
	std::string& built = tBuilt;
	built.clear();
	built.append(directoryPath);
	built.push_back('\0');
	if (confirmedLeaf) {
		fConfirmedLeaf = built.size();
		built.append(confirmedLeaf);
		built.push_back('\0');
	}
	size_t nameOffset = built.size();
	if (leaf) {
		built.append(leaf);
		built.push_back('\0');
	}
	fStorage.swap(built);
	// Computed after the swap, since only now does fStorage own the new text.
	name = leaf ? fStorage.data() + nameOffset : nullptr;
}

status_t entry_ref::set_name(const char* leaf)
{
	Store(bekit_directory_path(), nullptr, leaf);
	fConfirmedAt = 0;
	return B_OK;
}

void entry_ref::bekit_set_directory_path(const char* path)
{
	Store(path ? path : "", nullptr, name);
	fConfirmedAt = 0;
}

void entry_ref::bekit_set_confirmation(uint64 generation, bigtime_t at, uint64 epoch)
{
	fConfirmedAt = 0;
	if (at == 0 || !name) {
		Store(bekit_directory_path(), nullptr, name);
		return;
	}
	// The leaf is stored twice: a holder may overwrite or re-aim the public name, and the second
	// copy shows that it did.
	Store(bekit_directory_path(), name, name);
	fConfirmedGeneration = generation;
	fConfirmedAt = at;
	fConfirmedEpoch = epoch;
	fConfirmedDevice = device;
	fConfirmedDirectory = directory;
}

// On false the outputs are left untouched. `epoch` may be null, the other two may not.
bool entry_ref::bekit_confirmation(uint64* generation, bigtime_t* at, uint64* epoch) const
{
	if (fConfirmedAt == 0 || !name || device != fConfirmedDevice
		|| directory != fConfirmedDirectory)
		return false;
	// The public fields may have been changed in place: the leaf must be the one confirmed.
	if (fConfirmedLeaf >= fStorage.size() || strcmp(name, fStorage.c_str() + fConfirmedLeaf) != 0)
		return false;
	*generation = fConfirmedGeneration;
	*at = fConfirmedAt;
	if (epoch)
		*epoch = fConfirmedEpoch;
	return true;
}

// Only device, directory and name count; the cached directory path and the confirmation do not.
bool entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	if (!name || !other.name)
		return name == other.name;
	return std::strcmp(name, other.name) == 0;
}

bool entry_ref::operator<(const entry_ref& other) const
{
	if (device != other.device)
		return device < other.device;
	if (directory != other.directory)
		return directory < other.directory;
	// A null name is ordered as an empty one, as strcmp needs text on both sides.
	return std::strcmp(name ? name : "", other.name ? other.name : "") < 0;
}
