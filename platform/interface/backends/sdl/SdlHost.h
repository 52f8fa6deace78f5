// One host window of the SDL backend: the SDL window, whom its input goes to, its last
// presented frame and how it reaches the window's surface, and the sizes bekit set itself.
// Guarded by the backend's lock; Blit() on the display thread only.
#pragma once

#include <SupportDefs.h>

#include <Messenger.h>

#include "backends/HostFrame.h"

#include <SDL.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace bekit {

struct SdlHost {
	SDL_Window* window = nullptr;
	uint32 sdlId = 0;
	unsigned long xid = 0;
	BMessenger target;
	bool popup = false;
	bool modal = false;
	bool shown = false;
	// Destroyed from outside: no SDL call may touch its window any more.
	bool dead = false;
	bool traced = false;
	bool drawn = false;
	std::string title;
	HostFrame frame;
	int32 knownWidth = 0;
	int32 knownHeight = 0;
	// Sizes bekit set itself: their size events are echoes, not the user's doing.
	std::deque<std::pair<int32, int32>> expected;

	void SetSize(int32 w, int32 h)
	{
		knownWidth = w;
		knownHeight = h;
		expected.emplace_back(w, h);
		if (expected.size() > 64)
			expected.pop_front();
	}

	// Copies `area` of the frame to the window's surface and has it shown. The first whole
	// frame on a shown window writes its "drawn" trace line when the host is traced.
	void Blit(const PixelRect& area);
	void BlitAll() { Blit(frame.Whole()); }

	// True for the echo of a size bekit set; it and every older one are forgotten. A size
	// from outside (the window manager's maximize, a resize tool) supersedes every size
	// still pending: a later report that happens to equal one of them is no echo.
	bool IsEcho(int32 w, int32 h)
	{
		for (auto it = expected.begin(); it != expected.end(); ++it) {
			if (it->first == w && it->second == h) {
				expected.erase(expected.begin(), it + 1);
				return true;
			}
		}
		expected.clear();
		return false;
	}
};

}  // namespace bekit
