// The real application with a SoakWindow in the window's place: its start-up is the
// program's own (settings, table-driven or live discovery, the window shown), and it keeps
// the code of every command it has carried out, in order.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <List.h>
#include <Message.h>

#include "FL_app.h"
#include "Recording.h"
#include "SettingsFile.h"
#include "SoakWindow.h"

class SoakApp : public FL_app {
public:
	void ReadyToRun() override
	{
		file_list = new BList(50);
		genre_list = new BList(10);
		BMessage settings;
		SettingsFile::Read(&settings);
		bool live = false;
		if (settings.FindBool("live", &live) == B_OK && live)
			InitQuery();
		else
			SimpleInitQuery();
		soak = new SoakWindow(genre_list, notices, resizes, atStop);
		window = soak;
		SetWindowLooper(soak);
		soak->Show();
	}

	void MessageReceived(BMessage* message) override
	{
		FL_app::MessageReceived(message);
		std::lock_guard<std::mutex> lock(fMutex);
		fDone.push_back(message->what);
	}

	std::vector<uint32> Done()
	{
		std::lock_guard<std::mutex> lock(fMutex);
		return fDone;
	}

	// Valid until the window closes.
	SoakWindow* soak = nullptr;
	Recording notices;
	std::atomic<int> resizes{0};
	// Run by the window at each 'stop'; set before Run.
	std::function<void()> atStop;

private:
	std::mutex fMutex;
	std::vector<uint32> fDone;
};
