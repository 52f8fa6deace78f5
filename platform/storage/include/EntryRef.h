// entry_ref and node_ref: a file named by volume, directory and leaf.
//
// On Linux a directory cannot be opened by its inode number, so a ref also carries the host
// path of its directory. The path is a cache: it is checked against (device, directory)
// whenever the ref is resolved, and it travels with the ref when the ref is flattened.
// Comparison uses device, directory and name only.
// A query's hit also carries the stamp of the query's confirmation of it, with the device,
// directory and leaf it confirmed; what that vouches for, and for how long, is the read
// cache's rule (ReadCache.h). Any change to the ref drops or outdates it; it is not
// flattened.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace bekit {
class ReadCache;
}

struct entry_ref {
	entry_ref();
	entry_ref(dev_t dev, ino_t dir, const char* name);
	entry_ref(const entry_ref& other);
	entry_ref& operator=(const entry_ref& other);
	~entry_ref();

	status_t set_name(const char* name);

	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }
	bool operator<(const entry_ref& other) const;

	// bekit: the host path of the directory that holds the entry ("" when unknown).
	const char* bekit_directory_path() const { return fStorage.c_str(); }
	void bekit_set_directory_path(const char* path);
	dev_t device;
	ino_t directory;
	// The leaf, NUL-terminated; kept in the ref's one buffer (below), null when unset.
	char* name;

private:
	friend class bekit::ReadCache;

	// The confirmation stamp (a generation and a time, 0: none) of the ref as it is now, and
	// setting it for the ref as it is now; `epoch`: the keeper's word it was taken on
	// (IndexEpoch.h), 0 for a look. Only the read cache reads and sets these.
	void bekit_set_confirmation(uint64 generation, bigtime_t at, uint64 epoch = 0);
	bool bekit_confirmation(uint64* generation, bigtime_t* at, uint64* epoch = nullptr) const;

	// Builds the buffer from its parts (any of which may point into it) and sets `name`.
	void Store(const char* directoryPath, const char* confirmedLeaf, const char* leaf);
	bool Holds(const char* text) const;

	// One allocation for the ref's strings: the directory's path, a NUL; with a confirmation,
	// the leaf confirmed and a NUL; then the name and a NUL.
	std::string fStorage;
	uint64 fConfirmedGeneration = 0;
	bigtime_t fConfirmedAt = 0;
	uint64 fConfirmedEpoch = 0;
	size_t fConfirmedLeaf = 0;
	dev_t fConfirmedDevice = 0;
	ino_t fConfirmedDirectory = 0;
};

struct node_ref {
	node_ref() : device(-1), node(-1) {}
	node_ref(dev_t dev, ino_t ino) : device(dev), node(ino) {}
	bool operator==(const node_ref& other) const
	{
		return device == other.device && node == other.node;
	}
	bool operator!=(const node_ref& other) const { return !(*this == other); }
	bool operator<(const node_ref& other) const
	{
		return device != other.device ? device < other.device : node < other.node;
	}

	dev_t device;
	ino_t node;
};
