// Stands in for FL_app beside a window under test: keeps every message the window posts,
// and never quits, so one application serves every test of a binary.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <Application.h>
#include <Message.h>

class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication("application/x-vnd.velorin-window-test") {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fMutex);
		fMessages.push_back(*message);
		fChanged.notify_all();
	}

	bool QuitRequested() override { return false; }

	BMessage Next(int timeoutMs)
	{
		std::unique_lock<std::mutex> lock(fMutex);
		fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
			[&] { return !fMessages.empty(); });
		if (fMessages.empty())
			return BMessage(uint32(0));
		BMessage message = fMessages.front();
		fMessages.pop_front();
		return message;
	}

	size_t Pending()
	{
		std::lock_guard<std::mutex> lock(fMutex);
		return fMessages.size();
	}

	void Drop()
	{
		std::lock_guard<std::mutex> lock(fMutex);
		fMessages.clear();
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::deque<BMessage> fMessages;
};
