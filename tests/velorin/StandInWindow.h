// A looper in the window's place, recording what the application sends it.
#pragma once

#include <Looper.h>
#include <Message.h>

#include "Recording.h"

// 'QUIT' marks a call of Quit, with whether the caller held the lock.
class StandInWindow : public BLooper {
public:
	explicit StandInWindow(Recording& recording) : BLooper("stand-in window"), fRecording(recording)
	{}

	void MessageReceived(BMessage* message) override { fRecording.Add(message->what); }

	void Quit() override
	{
		fRecording.Add(IsLocked() ? 'QUIT' : 'quit');
		BLooper::Quit();
	}

private:
	Recording& fRecording;
};
