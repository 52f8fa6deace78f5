#include "EntryRef.h"

#include <cstdlib>
#include <cstring>

#include <Errors.h>

entry_ref::entry_ref() : device(-1), directory(-1), name(nullptr) {}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leaf)
	: device(dev), directory(dir), name(leaf ? strdup(leaf) : nullptr)
{
}

entry_ref::entry_ref(const entry_ref& other)
	: device(other.device),
	  directory(other.directory),
	  name(other.name ? strdup(other.name) : nullptr),
	  fDirectoryPath(other.fDirectoryPath),
	  fConfirmedGeneration(other.fConfirmedGeneration),
	  fConfirmedAt(other.fConfirmedAt),
	  fConfirmedLeaf(other.fConfirmedLeaf),
	  fConfirmedDevice(other.fConfirmedDevice),
	  fConfirmedDirectory(other.fConfirmedDirectory)
{
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this == &other)
		return *this;
	char* copy = other.name ? strdup(other.name) : nullptr;
	free(name);
	name = copy;
	device = other.device;
	directory = other.directory;
	fDirectoryPath = other.fDirectoryPath;
	fConfirmedGeneration = other.fConfirmedGeneration;
	fConfirmedAt = other.fConfirmedAt;
	fConfirmedLeaf = other.fConfirmedLeaf;
	fConfirmedDevice = other.fConfirmedDevice;
	fConfirmedDirectory = other.fConfirmedDirectory;
	return *this;
}

entry_ref::~entry_ref() { free(name); }

status_t entry_ref::set_name(const char* leaf)
{
	// A name that fits where the last one was goes there: a ref set hit after hit keeps one
	// allocation.
	if (leaf && name && leaf != name && strlen(leaf) <= strlen(name)) {
		memmove(name, leaf, strlen(leaf) + 1);
		fConfirmedAt = 0;
		return B_OK;
	}
	char* copy = nullptr;
	if (leaf) {
		copy = strdup(leaf);
		if (!copy)
			return B_NO_MEMORY;
	}
	free(name);
	name = copy;
	fConfirmedAt = 0;
	return B_OK;
}

void entry_ref::bekit_set_confirmation(uint64 generation, bigtime_t at)
{
	fDirectoryPath.resize(strlen(fDirectoryPath.c_str()));
	fConfirmedAt = 0;
	if (at == 0 || !name)
		return;
	fConfirmedLeaf = fDirectoryPath.size() + 1;
	fDirectoryPath.push_back('\0');
	fDirectoryPath.append(name);
	fConfirmedGeneration = generation;
	fConfirmedAt = at;
	fConfirmedDevice = device;
	fConfirmedDirectory = directory;
}

bool entry_ref::bekit_confirmation(uint64* generation, bigtime_t* at) const
{
	if (fConfirmedAt == 0 || !name || device != fConfirmedDevice
		|| directory != fConfirmedDirectory)
		return false;
	// The public fields may have been changed in place: the leaf must be the one confirmed.
	if (fConfirmedLeaf > fDirectoryPath.size()
		|| strcmp(name, fDirectoryPath.c_str() + fConfirmedLeaf) != 0)
		return false;
	*generation = fConfirmedGeneration;
	*at = fConfirmedAt;
	return true;
}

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
	return std::strcmp(name ? name : "", other.name ? other.name : "") < 0;
}
