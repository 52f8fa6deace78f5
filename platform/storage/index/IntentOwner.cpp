#include "IntentOwner.h"

#include <fcntl.h>
#include <unistd.h>

namespace bekit {

namespace {

std::string ReadSmallFile(const char* path)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return std::string();
	char buffer[1024];
	ssize_t got = read(fd, buffer, sizeof buffer - 1);
	close(fd);
	return got > 0 ? std::string(buffer, size_t(got)) : std::string();
}

// A process's start time, which tells it from a later one that got the same id; empty
// when there is no such process.
std::string StartTimeOf(const std::string& pid)
{
	std::string stat = ReadSmallFile(("/proc/" + pid + "/stat").c_str());
	size_t field = stat.rfind(')');
	if (field == std::string::npos)
		return std::string();
	// After the command's closing parenthesis: state is field 3, starttime field 22. A
	// zombie has ended already.
	if (field + 2 < stat.size() && (stat[field + 2] == 'Z' || stat[field + 2] == 'X'))
		return std::string();
	for (int skip = 0; skip < 20 && field != std::string::npos; skip++)
		field = stat.find(' ', field + 1);
	if (field == std::string::npos)
		return std::string();
	size_t stop = stat.find(' ', field + 1);
	return stat.substr(field + 1, stop == std::string::npos ? std::string::npos : stop - field - 1);
}

std::string BootId()
{
	std::string id = ReadSmallFile("/proc/sys/kernel/random/boot_id");
	while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
		id.pop_back();
	return id;
}

}  // namespace

const std::string& IntentOwner::Self()
{
	static const std::string owner = [] {
		std::string pid = std::to_string(getpid());
		return BootId() + " " + pid + " " + StartTimeOf(pid);
	}();
	return owner;
}

bool IntentOwner::Alive(const std::string& owner)
{
	size_t first = owner.find(' ');
	size_t second = first == std::string::npos ? first : owner.find(' ', first + 1);
	if (second == std::string::npos)
		return false;
	if (owner.compare(0, first, BootId()) != 0)
		return false;
	std::string pid = owner.substr(first + 1, second - first - 1);
	std::string started = StartTimeOf(pid);
	return !started.empty() && started == owner.substr(second + 1);
}

}  // namespace bekit
