// A small process-wide cache of open directories, so that an entry is reached from its
// directory by one name instead of a walk along the whole path.
//
// A handle is an O_PATH descriptor of a directory, opened from a path and keyed by the
// volume, the inode it turned out to be and that path. The descriptor holds the inode, not
// the path: a cached handle still reaches the directory after a rename, and a directory
// that was removed stays empty behind it (a lookup through it fails with ENOENT and the
// handle reports IsRemoved(); its inode number may meanwhile name a new directory). Callers
// decide from that when to go back to the path. An entry is given out as the read cache's
// rule has it (ReadCache.h); past that, only after a check that its directory was not
// removed.
// Bounded (least recently used handles are closed first) and well below the process's
// descriptor limit; every descriptor is close-on-exec; thread-safe, and a forked child finds
// the shared cache unlocked. Handles in use stay open until their last user lets go.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <SupportDefs.h>

#include "DirectoryHandle.h"
#include "ReadCache.h"

namespace bekit {

class DirectoryHandles {
public:
	static DirectoryHandles& Default();

	explicit DirectoryHandles(size_t capacity);
	~DirectoryHandles();

	// The cached handle of (device, inode, path); null when none is cached.
	std::shared_ptr<const DirectoryHandle> Find(dev_t device, ino_t inode, const std::string& path);
	// Opens the directory at `path` now and caches it under the inode it turned out to be
	// (replacing what was cached there). Null, with errno set, when it cannot be opened.
	std::shared_ptr<const DirectoryHandle> Open(dev_t device, const std::string& path);
	// Drops `handle` from the cache (it stays valid for whoever holds it).
	void Forget(dev_t device, const std::string& path, const DirectoryHandle* handle);
	void Clear();

	size_t Capacity() const;
	// Changes the bound (0: nothing is cached, every entry is reached by path); handles
	// beyond it are let go at once.
	void SetCapacity(size_t capacity);
	size_t Count() const;

	// The most a process should keep: at most 256, and at most 1/16 of the descriptor limit.
	// Default() starts at 0 (keeping nothing); a program that reaches many entries of the
	// same directories through refs may set this.
	static size_t DefaultCapacity();

private:
	struct Key {
		dev_t device;
		ino_t inode;
		std::string path;
		bool operator==(const Key& other) const
		{
			return device == other.device && inode == other.inode && path == other.path;
		}
	};
	struct KeyHash {
		size_t operator()(const Key& key) const;
	};
	struct Entry {
		Key key;
		std::shared_ptr<const DirectoryHandle> handle;
		ReadCache::Stamp stamp;
	};

	void Insert(Key key, std::shared_ptr<const DirectoryHandle> handle, ReadCache::Stamp stamp);

	size_t fCapacity;
	mutable std::mutex fLock;
	// Most recently used first.
	std::list<Entry> fEntries;
	std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> fIndex;
};

}  // namespace bekit
