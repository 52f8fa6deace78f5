#include "PlatformTrace.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace bekit {

namespace {
std::mutex gTraceLock;
}

bool TraceEnabled()
{
	const char* file = getenv("BEKIT_TRACE");
	return file && *file;
}

void TraceEvent(std::string_view object)
{
	const char* file = getenv("BEKIT_TRACE");
	if (!file || !*file)
		return;
	std::string line(object);
	line += '\n';
	std::lock_guard<std::mutex> guard(gTraceLock);
	// Opened per event with O_APPEND: several processes (velorin, the viewer, a player
	// launched by the roster) may share one trace file, and each line lands whole.
	int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	ssize_t ignored = write(fd, line.data(), line.size());
	(void)ignored;
	close(fd);
}

std::string JsonString(std::string_view bytes)
{
	std::string out = "\"";
	size_t i = 0;
	auto escape = [&out](unsigned char c) {
		char buffer[8];
		std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
		out += buffer;
	};
	while (i < bytes.size()) {
		unsigned char c = static_cast<unsigned char>(bytes[i]);
		if (c == '"' || c == '\\') {
			out += '\\';
			out += static_cast<char>(c);
			i++;
		} else if (c == '\n') {
			out += "\\n";
			i++;
		} else if (c == '\t') {
			out += "\\t";
			i++;
		} else if (c < 0x20 || c == 0x7f) {
			escape(c);
			i++;
		} else if (c < 0x80) {
			out += static_cast<char>(c);
			i++;
		} else {
			// Keep a well-formed UTF-8 sequence; escape each byte of a broken one.
			size_t length = c >= 0xf0 && c < 0xf5 ? 4
				: c >= 0xe0                       ? 3
				: c >= 0xc2 && c < 0xe0           ? 2
												  : 0;
			bool ok = length > 0 && i + length <= bytes.size();
			for (size_t k = 1; ok && k < length; k++)
				ok = (static_cast<unsigned char>(bytes[i + k]) & 0xc0) == 0x80;
			if (ok) {
				out.append(bytes.substr(i, length));
				i += length;
			} else {
				escape(c);
				i++;
			}
		}
	}
	out += '"';
	return out;
}

}  // namespace bekit
