// The alerts of the actions: Play without a player signature, Query of more than 9 genres.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <EntryRef.h>
#include <List.h>
#include <Message.h>
#include <UiTest.h>

#include "AppFixture.h"
#include "ConsoleCapture.h"

namespace {

// Trace lines hold the alert text with its line breaks escaped, so the backslashes are doubled
// here: the search is for a backslash and an n, not for a real line feed.
const char kWarning[] =
	"Velorin:\\nDue to a suspected bug in the BeOS query subsystem, you'll probably crash if "
	"running a query on more than 9 genres. Please, do not proceed.\\n";

// Adds genres G0 up to G(count-1), so QueryOf(10) ends with G9 at index 9.
BMessage QueryOf(int count)
{
	BMessage message('quer');
	for (int i = 0; i < count; i++)
		message.AddString("genre", ("G" + std::to_string(i)).c_str());
	return message;
}

}  // namespace

class ActionAlertsTest : public AppFixture {
protected:
	void SetUp() override
	{
		AppFixture::SetUp();
		bekit::uitest::UseHeadlessDisplay();
		// Saved queries open in a program that does nothing.
		fHome.WriteFile("home/.local/share/applications/quiet.desktop",
			"[Desktop Entry]\nType=Application\nName=quiet\nExec=true %f\n"
			"MimeType=application/x-vnd.Be-query;\n");
	}
};

TEST_F(ActionAlertsTest, PlayWithoutPlayerSignatureAsksNothingAndLaunchesNothing)
{
	std::string track = fLibrary.AddFile(fHome.Root() + "/music/a.mp3");
	// One collected file is needed to get as far as the alert: with an empty list Play only beeps.
	App().file_list.push_back(Library::RefFor(track));
	BMessage play('play');
	// Answered from a second thread because this one is busy inside Play until the alert has its
	// button. The thread may start first, since AnswerAlert waits for an alert to open.
	std::thread answer([] { EXPECT_TRUE(bekit::uitest::AnswerAlert(0)); });
	ConsoleCapture capture;
	App().Play(&play);
	answer.join();
	EXPECT_EQ("", capture.Take());
	EXPECT_TRUE(App().file_list.empty());
	std::vector<std::string> alerts = Trace("\"alert\"");
	ASSERT_EQ(1u, alerts.size());
	EXPECT_NE(std::string::npos,
		alerts[0].find(
			"\"text\":\"Velorin:\\n\\nInternal error.\\nCould not launch MP3 player.\\n\""));
	EXPECT_NE(std::string::npos, alerts[0].find("\"buttons\":[\"Huh?\"]"));
	EXPECT_NE(std::string::npos, alerts[0].find("\"type\":1"));
	EXPECT_TRUE(Trace("\"launch\"").empty());
}

TEST_F(ActionAlertsTest, MoreThanNineGenresAreQueriedOnlyWhenTheUserDares)
{
	std::string file = fHome.Config() + "/Orvanta.Velorin.Query";

	// Nine: no question.
	BMessage nine = QueryOf(9);
	{
		ConsoleCapture quiet;
		App().Query(&nine);
	}
	// The trace gathers over the whole test, so no alert up to here means that the single one
	// counted below belongs to the ten genres.
	EXPECT_TRUE(Trace("\"alert\"").empty());

	// Ten and Cancel: the console stops at the count, and the file stays as it was.
	std::string before = ReadWholeFile(file);
	BMessage ten = QueryOf(10);
	{
		std::thread answer([] { EXPECT_TRUE(bekit::uitest::AnswerAlert(1)); });
		ConsoleCapture capture;
		App().Query(&ten);
		answer.join();
		// The exact match shows that no "Found genre" line follows the count, so the cancelled
		// query took no genre out of the message.
		EXPECT_EQ("Query()\ntemp: 10\n", capture.Take());
	}
	std::vector<std::string> alerts = Trace("\"alert\"");
	ASSERT_EQ(1u, alerts.size());
	EXPECT_NE(std::string::npos, alerts[0].find(kWarning)) << alerts[0];
	EXPECT_NE(std::string::npos, alerts[0].find("\"buttons\":[\"I'm a dare-devil!\",\"Cancel\"]"));
	EXPECT_NE(std::string::npos, alerts[0].find("\"type\":4"));
	// Index 9 is the tenth genre. The message must still be complete, as the same object is
	// queried again below.
	EXPECT_TRUE(ten.HasString("genre", 9));

	// Ten and the dare: all ten terms, in order.
	{
		std::thread answer([] { EXPECT_TRUE(bekit::uitest::AnswerAlert(0)); });
		ConsoleCapture capture;
		App().Query(&ten);
		answer.join();
		std::string console = capture.Take();
		std::string predicate;
		// Builds ('Audio:Genre'='G0')||('Audio:Genre'='G1') and so on up to G9, with no operator
		// before the first term.
		for (int i = 0; i < 10; i++)
			predicate +=
				std::string(i ? "||" : "") + "('Audio:Genre'='G" + std::to_string(i) + "')";
		EXPECT_NE(std::string::npos, console.find("Query(): " + predicate + "\n")) << console;
	}
	// Unlike the cancelled run, the accepted one uses up the genres.
	EXPECT_FALSE(ten.HasString("genre"));
}
