/*
 * Supplies the kit's microsecond clock, sleep and thread id from Linux calls.
 */
#include "OS.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>
#include <sys/syscall.h>

#include "Errors.h"

bigtime_t system_time()
{
	timespec now;
	// The monotonic clock ignores changes to the wall clock, so deadlines built on it hold.
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	timespec delay;
	delay.tv_sec = time_t(microseconds / 1000000);
	delay.tv_nsec = long(microseconds % 1000000) * 1000;
	// A signal cuts the sleep short.
	return nanosleep(&delay, nullptr) == 0 ? B_OK : B_INTERRUPTED;
}

thread_id find_thread(const char* name)
{
	if (name != nullptr)
		return B_NAME_NOT_FOUND;
	return thread_id(syscall(SYS_gettid));
}
