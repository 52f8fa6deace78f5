#include "X11DeadWindows.h"

#include "StartupId.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <mutex>

namespace bekit {

namespace {

// Both live for the whole process, never destroyed: the display thread keeps running while
// exit() runs static destructors.
std::mutex& sXErrorLock = *new std::mutex;
std::set<unsigned long>& sDeadXWindows = *new std::set<unsigned long>;

void NoteDead(unsigned long xwindow)
{
	std::lock_guard<std::mutex> guard(sXErrorLock);
	sDeadXWindows.insert(xwindow);
}

int IgnoreXError(Display*, XErrorEvent* event)
{
	if (event->error_code == BadWindow || event->error_code == BadDrawable)
		NoteDead(event->resourceid);
	return 0;
}

// The X event is only valid while SDL hands it over, so it is looked at here and never
// queued.
int WatchXEvents(void*, SDL_Event* event)
{
	if (event->type != SDL_SYSWMEVENT)
		return 1;
	const SDL_SysWMmsg* msg = event->syswm.msg;
	if (msg != nullptr && msg->subsystem == SDL_SYSWM_X11) {
		const XEvent& x = msg->msg.x11.event;
		if (x.type == ButtonPress)
			NoteUserTime(x.xbutton.time);
		else if (x.type == KeyPress)
			NoteUserTime(x.xkey.time);
		else if (x.type == DestroyNotify)
			NoteDead(x.xdestroywindow.window);
	}
	return 0;
}

}  // namespace

void WatchX11()
{
	XSetErrorHandler(IgnoreXError);
	SDL_SetEventFilter(WatchXEvents, nullptr);
	SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

std::set<unsigned long> TakeDeadXWindows()
{
	std::set<unsigned long> dead;
	std::lock_guard<std::mutex> guard(sXErrorLock);
	dead.swap(sDeadXWindows);
	return dead;
}

}  // namespace bekit
