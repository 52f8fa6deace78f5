// Threads and time: the few kernel-level calls the kits and programs use.
#pragma once

#include <SupportDefs.h>

#define B_INFINITE_TIMEOUT (9223372036854775807LL)

enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

// Microseconds on a monotonic clock.
bigtime_t system_time();

// Sleeps for `microseconds`; B_OK, or B_INTERRUPTED when woken early.
status_t snooze(bigtime_t microseconds);

// The calling thread's id when `name` is null (a Linux thread id); other names are not
// looked up and answer B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);
