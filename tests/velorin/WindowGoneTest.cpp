// Commands that reach the application after its window has gone are still carried out,
// but nothing is posted to the window and nothing is called on it.
#include <gtest/gtest.h>

#include <thread>

#include <Messenger.h>
#include <OS.h>

#include "ConsoleCapture.h"
#include "StandInApp.h"
#include "TempHome.h"

TEST(WindowGone, CommandsRunAndQuitEndsTheLoopWithoutTouchingTheWindow)
{
	TempHome home;
	Recording recording;
	StandInApp* app = new StandInApp(recording);
	std::thread loop([app] { app->Run(); });
	ASSERT_EQ(1u, recording.WaitFor(1).size());

	BMessenger window(app->standIn);
	window.SendMessage(B_QUIT_REQUESTED);
	for (int i = 0; i < 1000 && window.IsValid(); i++)
		snooze(5000);
	ASSERT_FALSE(window.IsValid());
	std::vector<uint32> before = recording.Codes();

	ConsoleCapture capture;
	BMessage play('play');
	play.AddString("genre", "Rock");
	app->PostMessage(&play);
	app->PostMessage('quer');
	app->PostMessage('quit');
	loop.join();
	std::string console = capture.Take();

	// Both commands ran.
	EXPECT_EQ(0u, console.find("GetFiles()Found genre in MESSAGE: Rock\n")) << console;
	EXPECT_NE(std::string::npos, console.find("Query()\n")) << console;
	EXPECT_EQ(before, recording.Codes());
}
