// The user closes the window while the first of three queued commands runs: all three
// still run, in order, nothing more reaches the gone window, and the application ends
// through the quit request the closing window sent.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>

#include <AppDefs.h>
#include <Errors.h>
#include <Message.h>

#include "ClosingWindowApp.h"
#include "ConsoleCapture.h"
#include "Library.h"
#include "TempHome.h"

TEST(WindowClosedMidCommand, QueuedCommandsRunInOrderThenTheQuitRequestEndsTheApplication)
{
	alarm(120);  // watchdog: a deadlock ends the binary instead of CI
	TempHome home;
	Library library(home);
	std::string volume = library.AddVolume("music");
	const char* const kGenres[] = {"Rock", "Jazz", "Blues"};
	for (const char* genre : kGenres)
		library.AddTrack(volume, std::string(genre) + ".mp3", genre);

	Recording appRecording, windowRecording;
	ClosingWindowApp* app = new ClosingWindowApp(appRecording, windowRecording);
	ConsoleCapture capture;
	std::thread loop([app] { app->Run(); });
	ASSERT_EQ(1u, appRecording.WaitFor(1).size());

	// Queued together, so the quit request the window sends lands behind all three.
	ASSERT_TRUE(app->Lock());
	for (const char* genre : kGenres) {
		BMessage play('play');
		play.AddString("playerAppSig", "application/x-vnd.marcone-soundplay");
		play.AddString("genre", genre);
		app->PostMessage(&play);
	}
	app->Unlock();
	loop.join();
	std::string console = capture.Take();

	EXPECT_EQ((std::vector<uint32>{'redy', 'play', 'play', 'play', B_QUIT_REQUESTED}),
		appRecording.Codes());
	// The window saw the first command start and nothing after its end.
	EXPECT_EQ((std::vector<uint32>{'strt', 'QUIT'}), windowRecording.Codes());
	// Each command collected its genre and reported its launch (no player is bound).
	std::string launch = Report("launch SoundPlay: ", B_LAUNCH_FAILED_APP_NOT_FOUND);
	size_t at = 0;
	for (const char* genre : kGenres) {
		size_t found = console.find(std::string("Found genre in MESSAGE: ") + genre + "\n", at);
		ASSERT_NE(std::string::npos, found) << genre << "\n" << console;
		size_t reported = console.find(launch, found);
		ASSERT_NE(std::string::npos, reported) << genre << "\n" << console;
		at = reported + launch.size();
	}
	alarm(0);
}
