#include <Errors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

namespace {

struct Code {
	const char* name;
	status_t value;
};

// Laid out by hand as a table.
// clang-format off
#define CODE(x) {#x, x}
const Code kCodes[] = {
	CODE(B_OK), CODE(B_NO_ERROR), CODE(B_ERROR), CODE(B_NO_MEMORY), CODE(B_IO_ERROR),
	CODE(B_PERMISSION_DENIED), CODE(B_BAD_INDEX), CODE(B_BAD_TYPE), CODE(B_BAD_VALUE),
	CODE(B_MISMATCHED_VALUES), CODE(B_NAME_NOT_FOUND), CODE(B_NAME_IN_USE), CODE(B_TIMED_OUT),
	CODE(B_INTERRUPTED), CODE(B_WOULD_BLOCK), CODE(B_CANCELED), CODE(B_NO_INIT), CODE(B_BUSY),
	CODE(B_NOT_ALLOWED), CODE(B_BAD_DATA), CODE(B_BAD_THREAD_ID), CODE(B_BAD_PORT_ID),
	CODE(B_BAD_REPLY), CODE(B_BAD_HANDLER), CODE(B_ALREADY_RUNNING), CODE(B_LAUNCH_FAILED),
	CODE(B_UNKNOWN_MIME_TYPE), CODE(B_LAUNCH_FAILED_EXECUTABLE),
	CODE(B_LAUNCH_FAILED_APP_NOT_FOUND), CODE(B_LAUNCH_FAILED_NO_PREFERRED_APP),
	CODE(B_NOT_A_MESSAGE), CODE(B_FILE_ERROR), CODE(B_FILE_EXISTS), CODE(B_ENTRY_NOT_FOUND),
	CODE(B_NAME_TOO_LONG), CODE(B_NOT_A_DIRECTORY), CODE(B_DIRECTORY_NOT_EMPTY),
	CODE(B_DEVICE_FULL), CODE(B_READ_ONLY_DEVICE), CODE(B_IS_A_DIRECTORY), CODE(B_NO_MORE_FDS),
	CODE(B_CROSS_DEVICE_LINK), CODE(B_LINK_LIMIT), CODE(B_BUSTED_PIPE), CODE(B_UNSUPPORTED), CODE(B_VOLUME_OFFLINE),
};
#undef CODE
// clang-format on

}  // namespace

TEST(ErrorsTest, EveryStatusHasAReadableDescription)
{
	for (const Code& code : kCodes) {
		const char* text = bekit_status_description(code.value);
		ASSERT_NE(text, nullptr) << code.name;
		EXPECT_GT(strlen(text), 3u) << code.name;
		// The fallbacks for codes nobody described ("Unknown status 0x...", libc's
		// "Unknown error N") must never be what a kit status shows.
		EXPECT_NE(std::string(text).rfind("Unknown status", 0), 0u) << code.name << ": " << text;
		EXPECT_NE(std::string(text).rfind("Unknown error", 0), 0u) << code.name << ": " << text;
		// strerror is how programs print a status; it must answer the same text.
		EXPECT_STREQ(strerror(code.value), text) << code.name;
	}
	// Plain errno values keep the system library's text.
	EXPECT_STREQ(strerror(ENOENT), "No such file or directory");
	EXPECT_STRNE(bekit_status_description(bekit_status_from_errno(ENOTSOCK)), "");
	EXPECT_NE(std::string(bekit_status_description(bekit_status_from_errno(ENOTSOCK)))
				  .rfind("Unknown", 0),
		0u);
}

TEST(ErrorsTest, TheTableAboveCoversEveryCodeInTheHeader)
{
	// A code added to Errors.h without a description would slip past the test above.
	std::ifstream header(BEKIT_SOURCE_DIR "/platform/support/include/Errors.h");
	ASSERT_TRUE(header.good());
	std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
	std::set<std::string> tabled;
	for (const Code& code : kCodes)
		tabled.insert(code.name);
	// Enumerator lines look like "\tB_NAME = value,".
	int found = 0;
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);) {
		size_t start = line.find_first_not_of(" \t");
		if (start == std::string::npos || line.compare(start, 2, "B_") != 0)
			continue;
		size_t end = line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", start);
		if (end == std::string::npos || line.find('=', end) == std::string::npos
			|| line.find_first_not_of(" ", end) != line.find('=', end))
			continue;
		std::string name = line.substr(start, end - start);
		found++;
		EXPECT_TRUE(tabled.count(name)) << name << " is not in the test table";
	}
	EXPECT_GT(found, 40);
}
