// The headless backend: SDL's dummy or offscreen video driver, for tests and machines with
// no desktop. Hosts, frames and input are the SDL backend's, so a window behaves and draws
// exactly as on a desktop; nothing reaches a screen and there is no window manager (no X11
// quirks, no raising).
//
// What differs is waiting: those drivers cannot wake SDL_WaitEventTimeout (it polls every
// millisecond), so the display thread sleeps on a condition that every pushed event notifies.
//
// Threads: as SdlDisplay.
#pragma once

#include "backends/sdl/SdlDisplay.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace bekit {

class HeadlessDisplay : public SdlDisplay {
public:
	// Whether SDL's video driver `driver` is one this backend runs on.
	static bool Runs(const std::string& driver);

	explicit HeadlessDisplay(const std::string& driver) : SdlDisplay(driver) {}

	bool Push(SDL_Event* event) override;

protected:
	void PumpEvents() override;

private:
	std::mutex fWakeLock;
	std::condition_variable fWakeCondition;
	bool fWoken = false;
};

}  // namespace bekit
