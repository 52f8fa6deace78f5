/*
 * Connects this process's windows to a loadable bridge for assistive technology. The first
 * WindowShown starts a detached thread that asks AccessibilityProbe, loads and starts the bridge,
 * stores it in the shared state and messages the windows already shown. From then on Refresh
 * publishes a window's tree and WindowClosed withdraws it; before that, both leave the bridge
 * alone. Actions come back through SendAction as messages to the window, and Perform applies such
 * a message to the view it names.
 */
#include "Accessibility.h"

#include <Button.h>
#include <CheckBox.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include "AccessibilityBridge.h"
#include "AccessibilityProbe.h"
#include "AccessibleTree.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bekit {

namespace {

// The lock guards asked and windows. The bridge pointer is atomic so that Active and Refresh can
// test it without the lock; it is set at most once and stays set.
struct State {
	std::mutex lock;
	bool asked = false;
	std::vector<BMessenger> windows;
	std::atomic<AccessibilityBridge*> bridge{nullptr};
};

State& Shared()
{
	// Never destroyed: the bridge's thread may outlive static destructors.
	static State* state = new State();
	return *state;
}

// Where the bridge module lies: beside the executable's directory, in lib/bekit, as in the
// build tree (bin/ and lib/) and as installed (PREFIX/bin and PREFIX/lib/bekit); for
// executables elsewhere in the build tree (tests), the build's own.
std::vector<std::string> ModuleCandidates()
{
	std::vector<std::string> candidates;
	char exe[4096];
	ssize_t size = readlink("/proc/self/exe", exe, sizeof exe - 1);
	// readlink adds no terminating zero, so the length it returns bounds the string. From
	// /opt/x/bin/app the candidate is /opt/x/bin/../lib/bekit/bekit-atk.so.
	if (size > 0) {
		std::string dir(exe, size_t(size));
		dir.erase(dir.rfind('/'));
		candidates.push_back(dir + "/../lib/bekit/bekit-atk.so");
	}
#ifdef BEKIT_MODULE_DIR
	candidates.push_back(std::string(BEKIT_MODULE_DIR) + "/bekit-atk.so");
#endif
	return candidates;
}

// The first readable candidate decides: if it cannot be loaded or lacks the entry point, the
// search ends with null and does not go on to the next path.
AccessibilityBridge* LoadBridge()
{
	std::string tried;
	for (const std::string& path : ModuleCandidates()) {
		if (access(path.c_str(), R_OK) != 0) {
			tried += (tried.empty() ? "" : ", ") + path;
			continue;
		}
		// Kept loaded for the rest of the process: its thread runs until the end.
		void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (module == nullptr) {
			std::fprintf(stderr, "bekit: cannot load the accessibility bridge %s: %s\n",
				path.c_str(), dlerror());
			return nullptr;
		}
		auto create =
			reinterpret_cast<AccessibilityBridge* (*)()>(dlsym(module, kAccessibilityBridgeEntry));
		if (create == nullptr) {
			std::fprintf(stderr, "bekit: %s is no accessibility bridge\n", path.c_str());
			return nullptr;
		}
		return create();
	}
	std::fprintf(stderr,
		"bekit: assistive technology is on, but the accessibility bridge is not installed (looked "
		"for %s)\n",
		tried.c_str());
	return nullptr;
}

// The callback given to the bridge's Start. It touches no view itself but posts the request to the
// window's looper. The messenger is copied under the lock and used after its release, so sending
// does not hold up other threads; with an unknown token it has no target.
void SendAction(int32 windowToken, int32 viewToken, int32 item, const std::string& action)
{
	State& state = Shared();
	BMessenger window;
	{
		std::lock_guard<std::mutex> guard(state.lock);
		for (const BMessenger& m : state.windows) {
			if (m.bekit_LooperId() == windowToken)
				window = m;
		}
	}
	BMessage message(kMsgAccessibleAction);
	message.AddInt32("view", viewToken);
	message.AddInt32("item", item);
	message.AddString("action", action.c_str());
	window.SendMessage(&message);
}

void StartIfWanted()
{
	if (!AccessibilityProbe::Enabled()) {
		// What the question took (this thread's heap among it) goes back at once.
		malloc_trim(0);
		return;
	}
	AccessibilityBridge* bridge = LoadBridge();
	if (bridge == nullptr)
		return;
	// After a failure here asked stays true, so the process does not try again.
	if (!bridge->Start(SendAction)) {
		delete bridge;
		return;
	}
	State& state = Shared();
	std::vector<BMessenger> windows;
	{
		// Storing the bridge and copying the list under one lock leaves no gap: a window added
		// earlier is in the copy and gets the refresh message, and one added later finds the
		// bridge already set.
		std::lock_guard<std::mutex> guard(state.lock);
		state.bridge = bridge;
		windows = state.windows;
	}
	// Windows shown before now publish themselves on their own threads.
	for (const BMessenger& window : windows)
		window.SendMessage(kMsgAccessibleRefresh);
}

}  // namespace

bool Accessibility::Active()
{
	return Shared().bridge.load() != nullptr;
}

void Accessibility::WindowShown(BWindow* window)
{
	State& state = Shared();
	std::lock_guard<std::mutex> guard(state.lock);
	state.windows.push_back(BMessenger(window));
	// Every window is recorded, but only the first starts the thread, since the probe and the
	// loading may take time and are done once per process.
	if (state.asked)
		return;
	state.asked = true;
	std::thread(StartIfWanted).detach();
}

void Accessibility::Refresh(BWindow* window)
{
	AccessibilityBridge* bridge = Shared().bridge.load();
	if (bridge == nullptr)
		return;
	uint64 focused = 0;
	AccessibleNode tree = AccessibleTree::Of(window, &focused);
	bridge->Publish(window->bekit_Token(), std::move(tree), focused);
}

void Accessibility::WindowClosed(BWindow* window)
{
	State& state = Shared();
	{
		// Removed from the list before the bridge is read: if the bridge is stored in between, its
		// copy of the list no longer holds this window.
		std::lock_guard<std::mutex> guard(state.lock);
		int32 token = window->bekit_Token();
		std::erase_if(state.windows,
			[token](const BMessenger& m) { return m.bekit_LooperId() == token; });
	}
	if (AccessibilityBridge* bridge = state.bridge.load())
		bridge->Forget(window->bekit_Token());
}

void Accessibility::Perform(BWindow* window, BMessage* message)
{
	// These values stand when a field is absent; an item of -1 means the view itself.
	int32 token = 0, item = -1;
	const char* action = "";
	message->FindInt32("view", &token);
	message->FindInt32("item", &item);
	message->FindString("action", &action);
	// The view may have gone, moved to another window or been hidden since the tree was published,
	// so the token is looked up afresh and such requests are dropped.
	auto* view = dynamic_cast<BView*>(BHandler::bekit_HandlerForToken(token));
	if (view == nullptr || view->Window() != window || view->IsHidden())
		return;
	if (std::string(action) == "focus") {
		view->MakeFocus(true);
		return;
	}
	if (item >= 0) {
		if (auto* field = dynamic_cast<BMenuField*>(view)) {
			BMenu* menu = field->Menu();
			BMenuItem* chosen = menu != nullptr ? menu->ItemAt(item) : nullptr;
			if (chosen == nullptr || !chosen->IsEnabled() || !menu->IsEnabled()
				|| !field->IsEnabled())
				return;
			// Marked before it is invoked, so whoever handles the invocation finds the new choice
			// in place.
			if (menu->IsRadioMode())
				chosen->SetMarked(true);
			chosen->Invoke();
		} else if (auto* list = dynamic_cast<BListView*>(view)) {
			list->Select(item);
		}
		// An item number for any other kind of view is ignored and must not fall through to the
		// key press.
		return;
	}
	// Press, toggle, open: what Space does to the control with the focus.
	const char space[] = " ";
	view->KeyDown(space, 1);
}

}  // namespace bekit
