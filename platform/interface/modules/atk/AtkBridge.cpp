/*
 * Carries window snapshots from the windows' threads to ATK objects on one GLib thread. Start
 * launches that thread and waits until the bus connection has succeeded or failed. Publish and
 * Forget only note work under fLock and schedule a pass, which takes everything noted so far,
 * removes closed windows and then brings the remaining trees in line, reusing objects where it
 * can. The objects are owned through their parents' child lists, so fWindows and fFocus are plain
 * pointers without references.
 */
#include "AtkBridge.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>

#include "AtkAccessible.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <string>
#include <thread>

namespace bekit {

namespace {

// The same object as fRoot, kept here because ATK's get_root callback receives no context
// argument.
AtkObject* sRoot = nullptr;

AtkObject* Root()
{
	return sRoot;
}

const gchar* ToolkitName()
{
	return "bekit";
}

const gchar* ToolkitVersion()
{
	return "1.0";
}

// The program's name, as the desktop lists it: its executable's.
std::string ProgramName()
{
	const char* name = program_invocation_short_name;
	return name != nullptr && *name != '\0' ? name : "bekit";
}

}  // namespace

bool AtkBridge::Start(ActionSink sink)
{
	// Set before the thread exists, so the thread sees it without further locking.
	AtkAccessible::SetActionSink(sink);
	std::mutex lock;
	std::condition_variable condition;
	bool started = false, done = false;
	std::thread([this, &started, &lock, &done, &condition]() {
		Run(&started, &lock, &done, &condition);
	}).detach();
	std::unique_lock<std::mutex> guard(lock);
	// Start may lend its local variables to the thread because it does not return before `done` is
	// set. The predicate also covers a thread that finishes before the wait begins.
	condition.wait(guard, [&done] { return done; });
	return started;
}

void AtkBridge::Run(bool* started, std::mutex* lock, bool* done, std::condition_variable* condition)
{
	GMainContext* context = g_main_context_default();
	// Owned from here on, before anyone can publish. GLib would otherwise let
	// g_main_context_invoke run Apply directly on the caller's thread.
	g_main_context_acquire(context);
	std::string name = ProgramName();
	if (g_get_prgname() == nullptr)
		g_set_prgname(name.c_str());
	// The toolkit's side of ATK: where the tree starts, and who we are.
	auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
	// The callbacks and the root have to be in place before atk_bridge_adaptor_init, which asks
	// for them when it registers the application.
	util->get_root = Root;
	util->get_toolkit_name = ToolkitName;
	util->get_toolkit_version = ToolkitVersion;
	fRoot = AtkAccessible::CreateRoot(name.c_str());
	sRoot = fRoot;
	bool ok = atk_bridge_adaptor_init(nullptr, nullptr) == 0;
	{
		// Notifying with the lock held keeps the starter inside wait() until this block ends, so
		// the condition cannot be destroyed during notify_all.
		std::lock_guard<std::mutex> guard(*lock);
		*started = ok;
		*done = true;
		// The starter's variables are gone once it wakes: nothing of them is touched after.
		condition->notify_all();
	}
	if (!ok) {
		std::fprintf(stderr,
			"bekit: the accessibility bus cannot be reached; nothing is shown to assistive "
			"technology\n");
		g_main_context_release(context);
		return;
	}
	GMainLoop* loop = g_main_loop_new(context, FALSE);
	g_main_loop_run(loop);
}

void AtkBridge::Publish(int32 token, AccessibleNode tree, uint64 focused)
{
	std::lock_guard<std::mutex> guard(fLock);
	// Only the newest snapshot of a window is kept: one published before the last was applied
	// replaces it, and listeners never hear of the state between.
	Pending& pending = fPending[token];
	pending.tree = std::move(tree);
	pending.focused = focused;
	Schedule();
}

void AtkBridge::Forget(int32 token)
{
	std::lock_guard<std::mutex> guard(fLock);
	// A snapshot still waiting would bring the window back after its removal. One published after
	// this call does make it anew, because ApplyAll handles the closed windows first.
	fPending.erase(token);
	fGone.push_back(token);
	Schedule();
}

void AtkBridge::Schedule()
{
	// Under fLock. One pass on the bridge's thread takes whatever has come by then.
	if (fScheduled)
		return;
	fScheduled = true;
	// Queues Apply for the bridge's thread, which owns the context. Running it in place would
	// deadlock, since Apply takes the fLock that the caller holds.
	g_main_context_invoke(g_main_context_default(), &AtkBridge::Apply, this);
}

int AtkBridge::Apply(void* self)
{
	static_cast<AtkBridge*>(self)->ApplyAll();
	return G_SOURCE_REMOVE;
}

void AtkBridge::ApplyAll()
{
	std::map<int32, Pending> pending;
	std::vector<int32> gone;
	{
		// The work is swapped out so that no signal is emitted under fLock. Clearing the flag in
		// the same block means that a later Publish schedules a pass of its own.
		std::lock_guard<std::mutex> guard(fLock);
		pending.swap(fPending);
		gone.swap(fGone);
		fScheduled = false;
	}
	for (int32 token : gone) {
		auto it = fWindows.find(token);
		if (it == fWindows.end())
			continue;
		std::vector<AtkObject*> windows;
		for (AtkObject* window : AtkAccessible::Children(fRoot)) {
			if (window != it->second)
				windows.push_back(ATK_OBJECT(g_object_ref(window)));
		}
		// Forgets the focus when it lies anywhere in the closing window. This comes before
		// SetChildren, which may free those objects.
		if (fFocus != nullptr) {
			for (AtkObject* o = fFocus; o != nullptr; o = atk_object_get_parent(o)) {
				if (o == it->second)
					fFocus = nullptr;
			}
		}
		fWindows.erase(it);
		AtkAccessible::SetChildren(fRoot, std::move(windows));
	}
	for (auto& [token, update] : pending)
		ApplyWindow(token, update);
}

void AtkBridge::ApplyWindow(int32 token, const Pending& pending)
{
	std::map<uint64, AtkObject*> ids;
	auto it = fWindows.find(token);
	if (it == fWindows.end()) {
		AtkObject* window = AtkAccessible::Create(pending.tree, fRoot, token);
		// The subtree is filled before the root lists the window, so listeners find it complete
		// when its arrival is told.
		Sync(window, pending.tree, token, ids);
		fWindows[token] = window;
		std::vector<AtkObject*> windows;
		for (AtkObject* other : AtkAccessible::Children(fRoot))
			windows.push_back(ATK_OBJECT(g_object_ref(other)));
		windows.push_back(window);
		AtkAccessible::SetChildren(fRoot, std::move(windows));
		// Create has already stored the active state, so Update saw no change and sent no signal.
		if ((pending.tree.states & kStateActive) != 0)
			g_signal_emit_by_name(window, "activate");
	} else {
		Sync(it->second, pending.tree, token, ids);
	}
	// The focus that assistive technology follows is the active window's.
	if ((pending.tree.states & kStateActive) == 0 || pending.focused == 0)
		return;
	auto focused = ids.find(pending.focused);
	if (focused != ids.end() && focused->second != fFocus) {
		fFocus = focused->second;
		G_GNUC_BEGIN_IGNORE_DEPRECATIONS
		atk_focus_tracker_notify(fFocus);
		G_GNUC_END_IGNORE_DEPRECATIONS
	}
}

void AtkBridge::Sync(AtkObject* object, const AccessibleNode& node, int32 window,
	std::map<uint64, AtkObject*>& ids)
{
	AtkAccessible::Update(object, node);
	ids[node.id] = object;
	std::map<std::pair<uint64, int>, AtkObject*> old;
	for (AtkObject* child : AtkAccessible::Children(object))
		old[{AtkAccessible::Id(child), int(AtkAccessible::Role(child))}] = child;
	std::vector<AtkObject*> children;
	children.reserve(node.children.size());
	for (const AccessibleNode& child : node.children) {
		// A node keeps its object while id and role stay the same. Each old object is matched once
		// at most, so a repeated id and role gets an object of its own.
		auto match = old.find({child.id, int(child.role)});
		AtkObject* kept;
		if (match != old.end()) {
			// SetChildren takes over one reference for each entry: a kept child needs a new one
			// here, while Create already returns one.
			kept = ATK_OBJECT(g_object_ref(match->second));
			old.erase(match);
		} else {
			kept = AtkAccessible::Create(child, object, window);
		}
		Sync(kept, child, window, ids);
		children.push_back(kept);
	}
	AtkAccessible::SetChildren(object, std::move(children));
}

}  // namespace bekit

// C linkage keeps the symbol's name plain, so that it can be looked up in the module. The bridge
// must never be deleted once started, as its thread goes on using it.
extern "C" bekit::AccessibilityBridge* bekit_accessibility_bridge()
{
	return new bekit::AtkBridge();
}
