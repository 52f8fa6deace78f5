/*
 * Redirects file descriptor 1 to a temporary file and reads that file back. Take restores the
 * saved descriptor, Peek leaves the redirection in place, and the destructor restores before it
 * unlinks.
 */
#include "ConsoleCapture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "FL_app.h"
#include "TempHome.h"

ConsoleCapture::ConsoleCapture()
{
	// Text buffered earlier must reach the old output, or it would land in the capture.
	fflush(stdout);
	std::string pattern = std::filesystem::current_path().string() + "/console-XXXXXX";
	int fd = mkstemp(pattern.data());
	if (fd < 0)
		throw std::runtime_error("mkstemp failed");
	fPath = pattern;
	fSaved = dup(STDOUT_FILENO);
	dup2(fd, STDOUT_FILENO);
	close(fd);
}

ConsoleCapture::~ConsoleCapture()
{
	Take();
	unlink(fPath.c_str());
}

std::string ConsoleCapture::Take()
{
	if (fSaved >= 0) {
		fflush(stdout);
		dup2(fSaved, STDOUT_FILENO);
		close(fSaved);
		// Lets a second Take, such as the destructor's, skip the restore.
		fSaved = -1;
	}
	return ReadWholeFile(fPath);
}

std::string ConsoleCapture::Peek() const
{
	fflush(stdout);
	return ReadWholeFile(fPath);
}

std::string Report(const char* label, int status)
{
	ConsoleCapture capture;
	FL_app::error_check(label, status);
	return capture.Take();
}
