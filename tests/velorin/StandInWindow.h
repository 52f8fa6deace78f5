// A looper in the window's place, recording what the application sends it, and an
// application whose start-up puts it there (instead of discovery and the real window).
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include <List.h>
#include <Looper.h>
#include <Message.h>

#include "FL_app.h"

class Recording {
public:
	void Add(uint32 code)
	{
		std::lock_guard<std::mutex> lock(fMutex);
		fCodes.push_back(code);
		fChanged.notify_all();
	}
	// Waits (up to 10 s) until `count` codes are recorded; answers all of them.
	std::vector<uint32> WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(fMutex);
		fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fCodes.size() >= count; });
		return fCodes;
	}
	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> lock(fMutex);
		return fCodes;
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<uint32> fCodes;
};

// 'QUIT' marks a call of Quit, with whether the caller held the lock.
class StandInWindow : public BLooper {
public:
	explicit StandInWindow(Recording& recording)
		:
		BLooper("stand-in window"),
		fRecording(recording)
	{
	}

	void MessageReceived(BMessage* message) override { fRecording.Add(message->what); }

	void Quit() override
	{
		fRecording.Add(IsLocked() ? 'QUIT' : 'quit');
		BLooper::Quit();
	}

private:
	Recording& fRecording;
};

class StandInApp : public FL_app {
public:
	explicit StandInApp(Recording& recording)
		:
		fRecording(recording)
	{
	}

	void ReadyToRun() override
	{
		file_list = new BList(50);
		genre_list = new BList(10);
		standIn = new StandInWindow(fRecording);
		standIn->Run();
		SetWindowLooper(standIn);
		fRecording.Add('redy');
	}

	StandInWindow* standIn = nullptr;

private:
	Recording& fRecording;
};
