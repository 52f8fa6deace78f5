// A throwaway home for one test: HOME and the XDG directories point into a fresh temporary
// directory (on a file system with user extended attributes), removed again afterwards.
#pragma once

#include <string>

class TempHome {
public:
	// The environment variables it sets for its life (TempHome.cpp).
	static constexpr size_t kSavedVariables = 7;

	TempHome();
	// The same below base (created when missing) instead of the build tree.
	explicit TempHome(const std::string& base);
	~TempHome();
	TempHome(const TempHome&) = delete;
	TempHome& operator=(const TempHome&) = delete;

	const std::string& Root() const { return fRoot; }
	std::string Home() const { return fRoot + "/home"; }
	std::string Config() const { return fRoot + "/home/.config"; }
	std::string Data() const { return fRoot + "/home/.local/share"; }
	std::string Runtime() const { return fRoot + "/run"; }
	std::string Desktop() const { return fRoot + "/home/Desktop"; }

	// Creates a directory (with parents) below the root and answers its path.
	std::string MakeDir(const std::string& relative) const;
	// Writes a file below the root, creating parent directories; answers its path.
	std::string WriteFile(const std::string& relative, const std::string& data = "") const;

private:
	std::string fRoot;
	std::string fSaved[kSavedVariables];
};

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
