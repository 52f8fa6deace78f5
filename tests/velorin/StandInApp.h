// The application with a start-up that puts a stand-in looper in the window's place
// (instead of discovery and the real window).
#pragma once

#include "FL_app.h"
#include "Recording.h"
#include "StandInWindow.h"

class StandInApp : public FL_app {
public:
	explicit StandInApp(Recording& recording) : fRecording(recording) {}

	void ReadyToRun() override
	{
		standIn = new StandInWindow(fRecording);
		standIn->Run();
		SetWindowLooper(standIn);
		fRecording.Add('redy');
	}

	StandInWindow* standIn = nullptr;

private:
	Recording& fRecording;
};
