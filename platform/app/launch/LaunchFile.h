// What the roster needs to know about a file it hands over: its host path and its type.
#pragma once

#include <string>

struct entry_ref;

namespace bekit {

class LaunchFile {
public:
	// The host path of `ref`, resolved as the storage kit resolves refs. False when the ref
	// no longer names a place.
	static bool PathOf(const entry_ref& ref, std::string* path);

	// The file's BEOS:TYPE attribute (without its NUL) when it has one, else the type GIO
	// guesses from the name and the first bytes; "" when there is nothing to go by.
	static std::string TypeOf(const std::string& path);

	// `path` made absolute against the working directory, "." and ".." removed lexically.
	static std::string Absolute(const std::string& path);
};

}  // namespace bekit
