// The settings save as the file system sees it: the new file is flushed before it takes
// the settings file's name, and the directory is flushed after the rename, so a power cut
// leaves the old settings or the new ones under that name, never none. The test program's
// own fsync and rename stand in front of the C library's and note every call.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include <Errors.h>
#include <Message.h>

#include "SettingsFile.h"
#include "TempHome.h"

namespace {

std::mutex sLock;
std::vector<std::string> sCalls;

void Note(const std::string& call)
{
	std::lock_guard<std::mutex> guard(sLock);
	sCalls.push_back(call);
}

std::string PathOf(int fd)
{
	char link[64];
	snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	char target[PATH_MAX];
	ssize_t length = readlink(link, target, sizeof target - 1);
	return length < 0 ? std::string("?") : std::string(target, size_t(length));
}

template <typename Function> Function Next(const char* name)
{
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd)
{
	Note("fsync " + PathOf(fd));
	static auto real = Next<int (*)(int)>("fsync");
	return real(fd);
}

extern "C" int fdatasync(int fd)
{
	Note("fsync " + PathOf(fd));
	static auto real = Next<int (*)(int)>("fdatasync");
	return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
	Note(std::string("rename ") + to);
	static auto real = Next<int (*)(const char*, const char*)>("rename");
	return real(from, to);
}

TEST(SettingsSync, TheDirectoryIsFlushedAfterTheNewFileTakesItsName)
{
	TempHome home;
	char resolved[PATH_MAX];
	ASSERT_NE(nullptr, realpath(home.Config().c_str(), resolved));
	const std::string directory = resolved;
	BMessage settings;
	settings.AddInt8("player", 1);
	{
		std::lock_guard<std::mutex> guard(sLock);
		sCalls.clear();
	}
	ASSERT_EQ(B_OK, SettingsFile::Write(settings));

	std::vector<std::string> calls;
	{
		std::lock_guard<std::mutex> guard(sLock);
		calls = sCalls;
	}
	std::string all;
	for (const std::string& call : calls)
		all += call + "\n";
	const std::vector<std::string> expected = {
		"fsync " + directory + "/.Orvanta.Velorin.new",
		"rename " + directory + "/Orvanta.Velorin",
		"fsync " + directory,
	};
	// In this order; other calls (the index's own) may stand between.
	size_t at = 0;
	for (const std::string& call : calls) {
		if (at < expected.size() && call == expected[at])
			at++;
	}
	EXPECT_EQ(expected.size(), at) << all;
	EXPECT_EQ("fsync " + directory, calls.empty() ? "" : calls.back()) << all;
}
