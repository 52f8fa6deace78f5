// The console report of a platform status, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <Errors.h>

#include "ConsoleCapture.h"
#include "FL_app.h"

namespace {

std::string Description(status_t status)
{
	return std::string("(") + strerror(status) + ".)\n";
}

}  // namespace

TEST(ErrorCheck, WritesLabelNameAndDescription)
{
	const struct {
		const char* label;
		status_t status;
		const char* name;  // nullptr: not one of the fourteen
	} kCases[] = {
		{"launch SoundPlay: ", B_OK, "B_OK \n"},
		{"query.GetNextRef()\n", B_ENTRY_NOT_FOUND, "B_ENTRY_NOT_FOUND \n"},
		{"SetVolume: ", B_ERROR, "B_ERROR \n"},
		{"Fetch: ", B_FILE_ERROR, "B_FILE_ERROR \n"},
		{"x ", B_NOT_ALLOWED, "B_NOT_ALLOWED \n"},
		{"x ", B_DEVICE_FULL, "B_DEVICE_FULL \n"},
		{"x ", B_NO_MEMORY, "B_NO_MEMORY \n"},
		{"SetPredicate: ", B_BAD_VALUE, "B_BAD_VALUE \n"},
		{"x ", B_BUSY, "B_BUSY \n"},
		{"x ", B_NO_INIT, "B_NO_INIT \n"},
		{"x ", B_PERMISSION_DENIED, "B_PERMISSION_DENIED \n"},
		{"x ", B_FILE_EXISTS, "B_FILE_EXISTS \n"},
		{"message->FindString(genre)\n", B_NAME_NOT_FOUND, "B_NAME_NOT_FOUND \n"},
		{"x ", B_BAD_TYPE, "B_BAD_TYPE \n"},
		// Outside the table: the description follows the label directly.
		{"ReadAttr() ", 1, nullptr},
		{"file.Write(path) ", 17, nullptr},
		{"Fetch: ", B_BAD_INDEX, nullptr},
		{"launch SoundPlay: ", B_LAUNCH_FAILED_APP_NOT_FOUND, nullptr},
		// A label is text, never a format.
		{"100% %s %n done ", B_OK, "B_OK \n"},
		{"file.Write('\\n') ", -5, nullptr},
	};
	for (const auto& c : kCases) {
		ConsoleCapture capture;
		FL_app::error_check(c.label, c.status);
		std::string expected =
			std::string(c.label) + (c.name ? c.name : "") + Description(c.status);
		EXPECT_EQ(expected, capture.Take()) << c.label << " " << c.status;
	}
}
