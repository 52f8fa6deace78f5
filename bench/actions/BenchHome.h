// A throwaway home for the benchmark: HOME and the XDG variables point into a fresh directory
// below `base` (which must hold user extended attributes, so not a tmpfs /tmp), with a
// volume table naming the one library volume. Removed again on destruction unless kept.
#pragma once

#include <string>

class BenchHome {
public:
	// Throws std::runtime_error when the directory cannot be made or lacks user xattrs.
	explicit BenchHome(const std::string& base);
	~BenchHome();
	BenchHome(const BenchHome&) = delete;
	BenchHome& operator=(const BenchHome&) = delete;

	void Keep() { fKeep = true; }

	const std::string& Root() const { return fRoot; }
	std::string Home() const { return fRoot + "/home"; }
	std::string Desktop() const { return fRoot + "/home/Desktop"; }
	std::string Volume() const { return fRoot + "/library"; }

private:
	std::string fRoot;
	bool fKeep = false;
};
