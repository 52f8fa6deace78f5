// Genre names of awkward shapes as the window's boxes: drawn, ticked by clicks and handed to
// the application by Play and Query byte for byte, on the headless display.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include <Button.h>
#include <CheckBox.h>
#include <List.h>
#include <Message.h>
#include <UiTest.h>

#include "ConsoleCapture.h"
#include "WindowFixture.h"

using Strings = std::vector<std::string>;

class WindowShape : public WindowFixture {
protected:
	void SetUp() override
	{
		alarm(120);  // watchdog: a hang ends the binary instead of CI
		WindowFixture::SetUp();
	}

	void TearDown() override
	{
		WindowFixture::TearDown();
		alarm(0);
	}
};

TEST_F(WindowShape, AwkwardGenreNamesAreDrawnTickedAndPostedByteForByte)
{
	const Strings kGenres = {
		"Unterminated",
		std::string(1999, 'g') + "!",
		std::string(4000, 'q'),
		std::string("\xff\xfe\xc3(Noise\x80", 10),
		"Bell\a\x01\x1b[31mTab\t\x7f",
		"Two\nLines",
		"Rock'n'Roll",
		"Say \"Hi\"",
		"*",
		"?",
		"[ab]",
		"back\\slash",
		"'\"\\*?[]",
	};
	{
		ConsoleCapture quiet;
		Open(kGenres);
	}
	ASSERT_EQ(kGenres.size(), fWindow->genre_boxes.size());
	// Every label drawn, whatever its bytes.
	EXPECT_EQ(B_OK, bekit::uitest::Screenshot(fWindow, (fHome.Root() + "/shapes.png").c_str()));
	{
		ConsoleCapture quiet;
		for (size_t k = 0; k < kGenres.size(); k++)
			ClickView(Box(int32(k)));
	}

	for (BButton* button : {fWindow->play_button, fWindow->query_button}) {
		ConsoleCapture quiet;
		ClickView(button);
		BMessage command = NextCommand();
		Strings posted;
		const char* genre = nullptr;
		for (int32 i = 0; command.FindString("genre", i, &genre) == B_OK; i++)
			posted.push_back(genre);
		EXPECT_EQ(kGenres, posted) << command.what;
	}
	EXPECT_EQ(0u, PendingCommands());
}
