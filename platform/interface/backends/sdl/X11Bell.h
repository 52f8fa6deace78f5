// The bell on X: a connection of its own, since beep() may ring it from any thread.
#pragma once

#include <mutex>

struct _XDisplay;

namespace bekit {

class X11Bell {
public:
	// Opens the bell's connection when `open`; without one (or without an X server) Ring()
	// does nothing.
	explicit X11Bell(bool open);
	void Ring();

	X11Bell(const X11Bell&) = delete;
	X11Bell& operator=(const X11Bell&) = delete;

private:
	std::mutex fLock;
	_XDisplay* fDisplay = nullptr;
};

}  // namespace bekit
