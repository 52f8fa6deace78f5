// The real program asked to quit while the application's thread waits in an alert (the
// warning for a Query of more than nine genres): by 'quit' and by SIGTERM. It must not
// wait for the user: the alert answers "Cancel", nothing is written or opened, the window
// saves the settings and the program ends with status 0. The window closed by the user
// meanwhile is no such request: the warning waits for its answer, and the Query is
// carried out before the program ends.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include <AppDefs.h>
#include <File.h>
#include <Message.h>
#include <UiTest.h>

#include "ClosingWindowApp.h"
#include "ConsoleCapture.h"
#include "LooperInspector.h"
#include "LooperPort.h"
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

TEST(QuitDuringAlert, ClosingTheWindowLeavesTheWarningToTheUserAndTheQueryIsCarriedOut)
{
	alarm(120);  // watchdog: a deadlock ends the binary instead of CI
	bekit::uitest::UseHeadlessDisplay();
	TempHome home;
	Library library(home);
	library.AddVolume("music");
	home.WriteFile("home/.local/share/applications/quiet.desktop",
		"[Desktop Entry]\nType=Application\nName=quiet\nExec=true %f\n"
		"MimeType=application/x-vnd.Be-query;\n");

	Recording appRecording, windowRecording;
	ClosingWindowApp* app = new ClosingWindowApp(appRecording, windowRecording);
	ConsoleCapture capture;
	std::thread loop([app] { app->Run(); });
	ASSERT_EQ(1u, appRecording.WaitFor(1).size());

	// The stand-in window closes as the Query starts, and asks the application to quit.
	BMessage query('quer');
	for (const char* genre : kTenGenres)
		query.AddString("genre", genre);
	app->PostMessage(&query);
	std::shared_ptr<bekit::LooperPort> port = bekit::LooperInspector::Port(app);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (!port->HoldsAny({B_QUIT_REQUESTED}) && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	ASSERT_TRUE(port->HoldsAny({B_QUIT_REQUESTED}));
	// Well past the alert's look at its queue: the request is still behind it.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_TRUE(bekit::uitest::AnswerAlert(0));
	loop.join();
	std::string console = capture.Take();

	EXPECT_EQ((std::vector<uint32>{'redy', 'quer', B_QUIT_REQUESTED}), appRecording.Codes());
	EXPECT_EQ(10u, RunningVelorin::Count(console, "Found genre in MESSAGE")) << console;
	char predicate[1024] = {};
	std::string saved = home.Config() + "/Orvanta.Velorin.Query";
	ASSERT_GT(getxattr(saved.c_str(), "user._trk/qrystr", predicate, sizeof predicate), 0);
	EXPECT_NE(nullptr, strstr(predicate, "('Audio:Genre'='Rock')")) << predicate;
	alarm(0);
}
