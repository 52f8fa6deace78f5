// How long poll() may sleep until a moment on the system_time() clock, so that loops
// waiting on descriptors and on deadlines keep their deadlines in one clock.
#pragma once

#include <OS.h>

#include <climits>

namespace bekit {

// Milliseconds until `when` (a system_time()), rounded up so poll() never wakes before it;
// 0 once it has passed.
inline int PollTimeoutUntil(bigtime_t when)
{
	bigtime_t left = when - system_time();
	if (left <= 0)
		return 0;
	bigtime_t milliseconds = (left + 999) / 1000;
	return milliseconds > INT_MAX ? INT_MAX : int(milliseconds);
}

}  // namespace bekit
