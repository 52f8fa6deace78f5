#include "TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
	"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "DBUS_SESSION_BUS_ADDRESS"};
static_assert(std::size(kVariables) == TempHome::kSavedVariables);
}  // namespace

TempHome::TempHome()
	// Beside the build tree rather than /tmp: /tmp may be a tmpfs without user xattrs.
	: TempHome(std::filesystem::current_path().string() + "/tmp-homes")
{}

TempHome::TempHome(const std::string& base)
{
	std::filesystem::create_directories(base);
	std::string pattern = base + "/home-XXXXXX";
	if (!mkdtemp(pattern.data()))
		throw std::runtime_error("mkdtemp failed");
	fRoot = pattern;
	for (size_t i = 0; i < std::size(kVariables); i++) {
		const char* v = getenv(kVariables[i]);
		fSaved[i] = v ? std::string("=") + v : "";
	}
	std::filesystem::create_directories(Config());
	std::filesystem::create_directories(Data());
	std::filesystem::create_directories(Desktop());
	std::filesystem::create_directories(Runtime());
	std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
	setenv("HOME", Home().c_str(), 1);
	setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
	setenv("XDG_DATA_HOME", Data().c_str(), 1);
	setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
	setenv("XDG_DATA_DIRS", (fRoot + "/system-data").c_str(), 1);
	setenv("XDG_CONFIG_DIRS", (fRoot + "/system-config").c_str(), 1);
	// The throwaway session has no message bus, and says so, as a desktop session names its
	// own: otherwise libdbus (asked by SDL's video start) forks dbus-launch from the threaded
	// program, and under the sanitizers that child can hang before its exec, and with it the
	// program's display thread.
	setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

TempHome::~TempHome()
{
	for (size_t i = 0; i < std::size(kVariables); i++) {
		if (fSaved[i].empty())
			unsetenv(kVariables[i]);
		else
			setenv(kVariables[i], fSaved[i].c_str() + 1, 1);
	}
	std::error_code ignored;
	std::filesystem::permissions(fRoot, std::filesystem::perms::owner_all,
		std::filesystem::perm_options::add, ignored);
	std::filesystem::remove_all(fRoot, ignored);
}

std::string TempHome::MakeDir(const std::string& relative) const
{
	std::string path = fRoot + "/" + relative;
	std::filesystem::create_directories(path);
	return path;
}

std::string TempHome::WriteFile(const std::string& relative, const std::string& data) const
{
	std::string path = fRoot + "/" + relative;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << data;
	return path;
}

std::string ReadWholeFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}
