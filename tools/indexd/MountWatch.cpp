/*
 * Polls one long-lived descriptor of the mount table for changes, and reads the table afresh for
 * the mounts around a given tree. A caller learns from Changed, or from its own poll on Fd, that
 * something moved, then compares Bearing's list with the one it kept.
 */
#include "MountWatch.h"

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <poll.h>
#include <unistd.h>

#include "HostPaths.h"

MountWatch::MountWatch()
{
	fFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
	Changed();  // from now on
}

MountWatch::~MountWatch()
{
	if (fFd >= 0)
		close(fFd);
}

bool MountWatch::Changed()
{
	// The poll itself takes the change in: it reports each change once.
	struct pollfd wait = {fFd, POLLPRI, 0};
	return fFd >= 0 && poll(&wait, 1, 0) > 0 && (wait.revents & (POLLPRI | POLLERR));
}

namespace {

// Mount points are written with octal escapes for space, tab, newline and backslash.
std::string Unescape(const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		bool octal = text[i] == '\\' && i + 3 < text.size();
		for (size_t k = 1; octal && k <= 3; k++)
			octal = text[i + k] >= '0' && text[i + k] <= '7';
		if (octal) {
			// For "\040": 0 * 64 + 4 * 8 + 0 = 32, a space. The loop's own step passes the fourth
			// character.
			out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
			i += 3;
		} else
			out += text[i];
	}
	return out;
}

}  // namespace

std::vector<std::string> MountWatch::Bearing(const std::string& top) const
{
	std::vector<std::string> bearing;
	// A descriptor of its own starts at the top of the table and leaves fFd's offset alone.
	int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return bearing;
	std::string table;
	char buffer[65536];
	ssize_t length;
	while ((length = read(fd, buffer, sizeof buffer)) > 0)
		table.append(buffer, size_t(length));
	close(fd);
	std::istringstream lines(table);
	std::string line;
	while (std::getline(lines, line)) {
		// "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT ..."
		std::istringstream fields(line);
		std::string id, parent, device, root, point;
		if (!(fields >> id >> parent >> device >> root >> point))
			continue;
		// Unescaped only after the split, as a space in the mount point would otherwise end the
		// field early.
		point = Unescape(point);
		// Both directions count: for /home/u, mounts on / and on /home/u/music bear, one on /mnt
		// does not.
		if (bekit::PathIsWithin(point, top) || bekit::PathIsWithin(top, point))
			bearing.push_back(id + " " + device + " " + root + " " + point);
	}
	// Sorted so that a mere change of order in the table does not compare as a difference.
	std::sort(bearing.begin(), bearing.end());
	return bearing;
}
