// The real application with a SoakWindow in the window's place: its start-up is the
// program's own (settings, table-driven or live discovery, the window shown), and it keeps
// the code of every command it has carried out, in order.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <Message.h>

#include "FL_app.h"
#include "Recording.h"
#include "SoakWindow.h"

class SoakApp : public FL_app {
public:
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

protected:
	AC_window* MakeWindow(const std::vector<BString>& genres) override
	{
		soak = new SoakWindow(genres, notices, resizes, atStop);
		return soak;
	}

private:
	std::mutex fMutex;
	std::vector<uint32> fDone;
};
