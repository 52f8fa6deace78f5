/*
 * Builds a temporary directory tree and points this process's environment at it, so that whatever
 * reads HOME or the XDG variables afterwards lands inside. An instance must therefore exist before
 * such code runs. The destructor deletes the tree unless Keep was called, but does not restore the
 * environment.
 */
#include "BenchHome.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/xattr.h>

namespace fs = std::filesystem;

BenchHome::BenchHome(const std::string& base)
{
	fs::create_directories(base);
	char resolved[PATH_MAX];
	if (!realpath(base.c_str(), resolved))
		throw std::runtime_error("cannot resolve " + base + ": " + strerror(errno));
	// Canonical from the start, so the paths the kit answers equal the generator's.
	std::string pattern = std::string(resolved) + "/bench-actions-XXXXXX";
	// mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
	if (!mkdtemp(pattern.data()))
		throw std::runtime_error("mkdtemp in " + base + ": " + strerror(errno));
	fRoot = pattern;

	const char probe[] = "x";
	if (setxattr(fRoot.c_str(), "user.bench.probe", probe, 1, 0) != 0) {
		int error = errno;
		// The destructor does not run when the constructor throws, so the directory is removed
		// here.
		fs::remove_all(fRoot);
		throw std::runtime_error(base + " has no user extended attributes (" + strerror(error)
			+ "); pass --dir on a disk that has them");
	}
	removexattr(fRoot.c_str(), "user.bench.probe");

	std::string config = Home() + "/.config";
	fs::create_directories(config + "/bekit");
	fs::create_directories(Home() + "/.local/share");
	fs::create_directories(Desktop());
	fs::create_directories(fRoot + "/run");
	fs::permissions(fRoot + "/run", fs::perms::owner_all);
	fs::create_directories(Volume());
	std::ofstream(config + "/bekit/volumes") << Volume() << "\n";

	setenv("HOME", Home().c_str(), 1);
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	setenv("XDG_DATA_HOME", (Home() + "/.local/share").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (fRoot + "/run").c_str(), 1);
	setenv("XDG_DATA_DIRS", (fRoot + "/system-data").c_str(), 1);
	setenv("XDG_CONFIG_DIRS", (fRoot + "/system-config").c_str(), 1);
	unsetenv("BEKIT_TRACE");
}

BenchHome::~BenchHome()
{
	if (fKeep)
		return;
	// With an error_code, a failed removal does not throw out of the destructor.
	std::error_code ignored;
	fs::remove_all(fRoot, ignored);
}
