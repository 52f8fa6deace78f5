/*
 * Swaps descriptor 1 for a file; fSaved keeps the old one, or -1 if that failed.
 */
#include "ConsoleRedirect.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

ConsoleRedirect::ConsoleRedirect(const std::string& path)
{
	fflush(stdout);
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	fSaved = dup(STDOUT_FILENO);
	if (fSaved < 0 || dup2(fd, STDOUT_FILENO) < 0) {
		if (fSaved >= 0)
			close(fSaved);
		fSaved = -1;
	}
	close(fd);
}

ConsoleRedirect::~ConsoleRedirect()
{
	if (fSaved < 0)
		return;
	fflush(stdout);
	dup2(fSaved, STDOUT_FILENO);
	close(fSaved);
}

void ConsoleRedirect::Truncate()
{
	fflush(stdout);
	if (fSaved < 0)
		return;
	if (ftruncate(STDOUT_FILENO, 0) == 0)
		lseek(STDOUT_FILENO, 0, SEEK_SET);
}
