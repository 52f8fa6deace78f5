// The real window, keeping the 'strt' and 'stop' notices it receives, in order, in a
// recording that outlives it, before handling them as usual; counting its resizes; and
// running a probe at each 'stop', to see what the finished command has left behind.
#pragma once

#include <atomic>
#include <functional>

#include <Message.h>

#include "AC_window.h"
#include "Recording.h"

class SoakWindow : public AC_window {
public:
	SoakWindow(const std::vector<BString>& genres, Recording& notices, std::atomic<int>& resizes,
		std::function<void()> atStop)
		: AC_window(genres), fNotices(notices), fResizes(resizes), fAtStop(std::move(atStop))
	{}

	void FrameResized(float width, float height) override
	{
		fResizes++;
		AC_window::FrameResized(width, height);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'stop' && fAtStop)
			fAtStop();
		if (message->what == 'strt' || message->what == 'stop')
			fNotices.Add(message->what);
		AC_window::MessageReceived(message);
	}

private:
	Recording& fNotices;
	std::atomic<int>& fResizes;
	std::function<void()> fAtStop;
};
