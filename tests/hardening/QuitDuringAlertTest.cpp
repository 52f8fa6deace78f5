// The real program asked to quit while the application's thread waits in an alert (the
// warning for a Query of more than nine genres): by 'quit' and by SIGTERM. It must not
// wait for the user: the alert answers "Cancel", nothing is written or opened, the window
// saves the settings and the program ends with status 0.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <File.h>
#include <Message.h>

#include "RunningVelorin.h"

namespace {

// Ten names of the built-in table, so that table-driven discovery gives ten boxes.
const char* const kTenGenres[] = {"Blues", "Country", "Disco", "Funk", "Jazz", "Metal", "Pop",
	"Rap", "Reggae", "Rock"};

}  // namespace

TEST(QuitDuringAlert, AQuitRequestCancelsTheOpenAlertAndEndsInOrder)
{
	const struct {
		const char* how;
		bool bySignal;
	} cases[] = {
		{"hey quit", false},
		{"SIGTERM", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.how);
		RunningVelorin velorin;
		std::string music = velorin.Tracks().AddVolume("music");
		for (const char* genre : kTenGenres)
			velorin.Tracks().AddTrack(music, std::string(genre) + ".mp3", genre);
		// Every box ticked: Query asks about all ten.
		velorin.WriteSettings(false);
		ASSERT_TRUE(velorin.Start());
		// The window has read its settings; a file there after the end is the saved one.
		std::string settings = velorin.Home().Config() + "/Orvanta.Velorin";
		std::filesystem::remove(settings);

		ASSERT_EQ(0, velorin.Hey("quer", 0));
		// Printed just before the alert opens; a request that comes before it opens is
		// already queued when it does.
		ASSERT_TRUE(velorin.WaitForConsole("temp: 10\n")) << velorin.Console();
		if (c.bySignal)
			velorin.Signal(SIGTERM);
		else
			EXPECT_EQ(0, velorin.Hey("quit"));

		EXPECT_EQ(0, velorin.Wait()) << velorin.Console();
		EXPECT_EQ(1u, velorin.TraceCount("\"event\":\"alert\""));
		EXPECT_EQ(1u, velorin.TraceCount("\"answer\":1}"));
		EXPECT_EQ(0u, velorin.TraceCount("\"event\":\"launch\""));
		EXPECT_FALSE(std::filesystem::exists(velorin.Home().Config() + "/Orvanta.Velorin.Query"));
		EXPECT_EQ(0u, RunningVelorin::Count(velorin.Console(), "Found genre in MESSAGE"));

		BMessage saved;
		BFile file(settings.c_str(), B_READ_ONLY);
		ASSERT_EQ(B_OK, file.InitCheck()) << "the settings were not saved";
		ASSERT_EQ(B_OK, saved.Unflatten(&file));
		bool ticked = false;
		EXPECT_EQ(B_OK, saved.FindBool("ticked", &ticked));
		EXPECT_TRUE(ticked);
	}
}
