// The application with a ClosingWindow in the window's place; records each command it has
// carried out, and its quit request, in its own recording.
#pragma once

#include "ClosingWindow.h"
#include "FL_app.h"
#include "Recording.h"

class ClosingWindowApp : public FL_app {
public:
	ClosingWindowApp(Recording& appRecording, Recording& windowRecording)
		: fApp(appRecording), fWindow(windowRecording)
	{}

	void ReadyToRun() override
	{
		closing = new ClosingWindow(fWindow);
		closing->Run();
		SetWindowLooper(closing);
		fApp.Add('redy');
	}

	void MessageReceived(BMessage* message) override
	{
		FL_app::MessageReceived(message);
		fApp.Add(message->what);
	}

	bool QuitRequested() override
	{
		fApp.Add(B_QUIT_REQUESTED);
		return FL_app::QuitRequested();
	}

	ClosingWindow* closing = nullptr;

private:
	Recording& fApp;
	Recording& fWindow;
};
