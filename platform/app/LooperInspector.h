// LooperInspector: the app kit's tests reach a looper's kit-internal loop control and its
// port through it. BLooper names it as a friend; it is inline and in a private header, so programs
// neither see it nor carry it.
#pragma once

#include <Looper.h>

namespace bekit {

struct LooperInspector {
	static BMessage* NextMessage(BLooper* looper, bigtime_t timeout, BHandler** handler)
	{
		return looper->bekit_NextMessage(timeout, handler);
	}
	static std::shared_ptr<LooperPort> Port(const BLooper* looper) { return looper->bekit_Port(); }
};

}  // namespace bekit
