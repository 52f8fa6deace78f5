// LooperInspector: the kits' tests, test support and sample programs reach a looper's
// kit-internal loop control, its port and the looper table through it. BLooper names it as a
// friend; it is inline and in a private header, so programs neither see it nor carry it.
#pragma once

#include <Looper.h>

#include <vector>

namespace bekit {

struct LooperInspector {
	static BMessage* NextMessage(BLooper* looper, bigtime_t timeout, BHandler** handler)
	{
		return looper->bekit_NextMessage(timeout, handler);
	}
	static std::shared_ptr<LooperPort> Port(const BLooper* looper) { return looper->bekit_Port(); }
	// The ids of every live looper, in order of creation.
	static std::vector<int32> Loopers() { return BLooper::bekit_Loopers(); }
	// The live looper with that id, locked (Unlock() it), or nullptr when it is gone.
	static BLooper* LockLooper(int32 id) { return BLooper::bekit_LockLooper(id); }
	// Makes a plain looper stand in for a window (the app kit's tests have no BWindow).
	static void MarkWindow(BLooper* looper) { looper->fIsWindow = true; }
};

}  // namespace bekit
