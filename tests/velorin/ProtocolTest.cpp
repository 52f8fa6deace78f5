// The command protocol of the running application with a window in its place: every
// command bracketed by 'strt' and 'stop', strictly in pairs; unknown codes ignored; 'quit'
// closing the window under its lock, then ending the loop.
#include <gtest/gtest.h>

#include <thread>

#include <List.h>

#include "ConsoleCapture.h"
#include "StandInApp.h"
#include "TempHome.h"

TEST(Protocol, CommandsAreBracketedInPairsAndQuitClosesTheWindowFirst)
{
	TempHome home;
	Recording recording;
	StandInApp* app = new StandInApp(recording);
	std::thread loop([app] { app->Run(); });
	ASSERT_EQ(1u, recording.WaitFor(1).size());

	ConsoleCapture capture;
	// Back to back: a slow Play (nothing collected), Queries without genres, and codes
	// that belong to others.
	BMessage play('play');
	play.AddString("playerAppSig", "application/x-vnd.marcone-soundplay");
	play.AddString("genre", "Rock");
	app->PostMessage(&play);
	app->PostMessage('quer');
	app->PostMessage('abou');
	app->PostMessage('strt');
	app->PostMessage('stop');
	app->PostMessage('invt');
	app->PostMessage(uint32(0));
	BMessage list('list');
	app->PostMessage(&list);

	std::vector<uint32> expected = {'redy', 'strt', 'stop', 'strt', 'stop', 'strt', 'stop'};
	EXPECT_EQ(expected, recording.WaitFor(expected.size()));

	app->PostMessage('quit');
	loop.join();
	capture.Take();
	expected.push_back('QUIT');
	EXPECT_EQ(expected, recording.Codes());
}
