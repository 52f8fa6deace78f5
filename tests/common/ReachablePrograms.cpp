/*
 * Makes programs runnable for another user. The constructor tests each given path, and a single
 * closed one is enough to place all of them in a fresh directory, which the destructor removes.
 * Path() decides by fDirectory alone: while it is empty, nothing was moved and paths pass through
 * unchanged.
 */
#include "ReachablePrograms.h"

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "Unprivileged.h"

namespace fs = std::filesystem;

ReachablePrograms::ReachablePrograms(const std::vector<std::string>& programs)
{
	bool reachable = true;
	for (const std::string& program : programs)
		reachable = reachable && Unprivileged::Reaches(program);
	if (reachable)
		return;
	std::string pattern = Unprivileged::HomeBase() + "/programs-XXXXXX";
	if (!mkdtemp(pattern.data()))
		throw std::runtime_error("cannot make a directory for programs below " + pattern);
	// Set before the loop, because Path() builds each target from it.
	fDirectory = pattern;
	// mkdtemp creates the directory with mode 0700, which would keep the other user out.
	chmod(fDirectory.c_str(), 0755);
	for (const std::string& program : programs) {
		std::string target = Path(program);
		// A link shares the file's mode: only one that others may run already.
		struct stat st;
		if (stat(program.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) != 0
			&& link(program.c_str(), target.c_str()) == 0)
			continue;
		std::error_code error;
		fs::copy_file(program, target, error);
		if (error)
			throw std::runtime_error("cannot copy " + program + ": " + error.message());
		// Only a copy gets here, so the build's own file keeps its mode.
		chmod(target.c_str(), 0755);
	}
}

std::vector<std::string> ReachablePrograms::Tools()
{
	std::vector<std::string> tools;
	for (const char* name : {"addattr", "catattr", "listattr", "rmattr", "mkindex", "lsindex",
			 "query", "reindex", "tagwright", "hey", "bekit-indexd"})
		tools.push_back(std::string(BEKIT_BIN_DIR) + "/" + name);
	return tools;
}

ReachablePrograms::~ReachablePrograms()
{
	std::error_code ignored;
	if (!fDirectory.empty())
		fs::remove_all(fDirectory, ignored);
}

std::string ReachablePrograms::Path(const std::string& program) const
{
	if (fDirectory.empty())
		return program;
	return fDirectory + "/" + fs::path(program).filename().string();
}
