/*
 * Handles queued SDL events and, when there are none, sleeps until Push() signals or 20 ms pass.
 */
#include "HeadlessDisplay.h"

#include <chrono>

namespace bekit {

bool HeadlessDisplay::Runs(const std::string& driver)
{
	return driver == "dummy" || driver == "offscreen";
}

bool HeadlessDisplay::Push(SDL_Event* event)
{
	bool pushed = SdlDisplay::Push(event);
	std::lock_guard<std::mutex> guard(fWakeLock);
	fWoken = true;
	fWakeCondition.notify_one();
	return pushed;
}

void HeadlessDisplay::PumpEvents()
{
	SDL_Event e;
	bool any = false;
	while (SDL_PollEvent(&e)) {
		Handle(e);
		any = true;
	}
	if (!any) {
		std::unique_lock<std::mutex> guard(fWakeLock);
		// fWoken stays set if Push() ran before this wait began, so that wake-up is not lost.
		fWakeCondition.wait_for(guard, std::chrono::milliseconds(20), [this] { return fWoken; });
		fWoken = false;
	}
}

}  // namespace bekit
