// How the index stores paths: relative to the volume's root ("." for the root itself),
// so that a volume mounted elsewhere keeps its index. A stored path that starts with "/"
// (a path outside the root) is kept as it is.
//
// Threads: immutable after construction.
#pragma once

#include <string>

namespace bekit {

class StoredPaths {
public:
	explicit StoredPaths(std::string root = std::string()) : fRoot(std::move(root)) {}

	const std::string& Root() const { return fRoot; }
	// The stored path of a host path.
	std::string Key(const std::string& path) const;
	// The host path of a stored path.
	std::string Absolute(const std::string& key) const;
	// The same, written over `path` (whose buffer is kept).
	void AbsoluteInto(const char* key, size_t size, std::string* path) const;

private:
	std::string fRoot;
};

}  // namespace bekit
