/*
 * Traces each beep and then calls the installed handler, if any; the atomic pointer lets
 * installing and beeping happen on different threads.
 */
#include "Beep.h"

#include <atomic>

#include "Badge.h"
#include "BeepHandler.h"
#include "Errors.h"
#include "PlatformTrace.h"

namespace {
std::atomic<void (*)()> gBeepHandler{nullptr};
}

void bekit::SetBeepHandler(void (*handler)(), Badge<DisplayServer>)
{
	gBeepHandler.store(handler);
}

status_t beep()
{
	bekit::TraceEvent(R"({"event":"beep"})");
	if (void (*handler)() = gBeepHandler.load())
		handler();
	return B_OK;
}
