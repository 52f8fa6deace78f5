// A stand-in window that the user closes as soon as the first command starts: it quits on
// its first 'strt' and, like the real window, asks the application to quit as it goes.
#pragma once

#include <AppDefs.h>
#include <Application.h>

#include "StandInWindow.h"

class ClosingWindow : public StandInWindow {
public:
	explicit ClosingWindow(Recording& recording) : StandInWindow(recording) {}

	~ClosingWindow() override { be_app->PostMessage(B_QUIT_REQUESTED); }

	void MessageReceived(BMessage* message) override
	{
		StandInWindow::MessageReceived(message);
		if (message->what == 'strt')
			Quit();
	}
};
