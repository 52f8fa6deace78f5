// AtkBridge: accessibility through ATK and the desktop's atk-bridge, as toolkits other than
// GTK provide it: an AtkUtil whose root is this process's application object, one
// AtkAccessible per window, view and item, and atk-bridge (atk_bridge_adaptor_init) putting
// them on the accessibility bus. ATK and GLib live on one thread of the bridge's own, which
// runs GLib's default main context (nothing else in the process does); windows hand their
// snapshots over under a lock, and the thread brings its objects in line with them, telling
// listeners of every change of name, state, children and focus.
//
// Threads: Start, Publish and Forget from any thread; everything ATK on the bridge's thread.
// Started once per process and never stopped. Built as a module of its own (bekit-atk.so).
#pragma once

#include "AccessibilityBridge.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

typedef struct _AtkObject AtkObject;

namespace bekit {

class AtkBridge : public AccessibilityBridge {
public:
	bool Start(ActionSink sink) override;
	void Publish(int32 token, AccessibleNode tree, uint64 focused) override;
	void Forget(int32 token) override;

private:
	struct Pending {
		AccessibleNode tree;
		uint64 focused = 0;
	};

	// On the bridge's thread.
	void Run(bool* started, std::mutex* lock, bool* done, std::condition_variable* condition);
	static int Apply(void* self);
	void ApplyAll();
	void ApplyWindow(int32 token, const Pending& pending);
	// Brings `object` and its children in line with `node`; `ids` collects every object by id.
	void Sync(AtkObject* object, const AccessibleNode& node, int32 window,
		std::map<uint64, AtkObject*>& ids);
	void Schedule();

	std::mutex fLock;
	std::map<int32, Pending> fPending;
	std::vector<int32> fGone;
	bool fScheduled = false;

	// The bridge's thread only.
	AtkObject* fRoot = nullptr;
	std::map<int32, AtkObject*> fWindows;
	AtkObject* fFocus = nullptr;
};

}  // namespace bekit
