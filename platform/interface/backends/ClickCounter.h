// Counts the clicks of a multiple click: a press on the same host within half a second and
// a few pixels of the last one continues it. Display thread only.
#pragma once

#include <SupportDefs.h>

#include <cstdlib>

namespace bekit {

class ClickCounter {
public:
	// A press at x, y (host pixels) at `now`; answers its count, 1 for a single click.
	int32 Press(int32 host, int32 x, int32 y, bigtime_t now)
	{
		if (host == fHost && now - fTime < 500000 && std::abs(x - fX) < 5 && std::abs(y - fY) < 5)
			fClicks++;
		else
			fClicks = 1;
		fHost = host;
		fTime = now;
		fX = x;
		fY = y;
		return fClicks;
	}

	int32 Count() const { return fClicks; }

private:
	int32 fHost = 0;
	bigtime_t fTime = 0;
	int32 fX = 0;
	int32 fY = 0;
	int32 fClicks = 0;
};

}  // namespace bekit
