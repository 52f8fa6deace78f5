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
#include "atk/AtkBridge.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bekit {

namespace {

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

void StartIfWanted()
{
	if (!AccessibilityProbe::Enabled())
		return;
	auto* bridge = new AtkBridge();
	if (!bridge->Start()) {
		delete bridge;
		return;
	}
	State& state = Shared();
	std::vector<BMessenger> windows;
	{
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
	bridge->Publish(window->bekit_Token(), BMessenger(window), std::move(tree), focused);
}

void Accessibility::WindowClosed(BWindow* window)
{
	State& state = Shared();
	{
		std::lock_guard<std::mutex> guard(state.lock);
		int32 token = window->bekit_Token();
		std::erase_if(state.windows, [token](const BMessenger& m) { return m.bekit_LooperId() == token; });
	}
	if (AccessibilityBridge* bridge = state.bridge.load())
		bridge->Forget(window->bekit_Token());
}

void Accessibility::Perform(BWindow* window, BMessage* message)
{
	int32 token = 0, item = -1;
	const char* action = "";
	message->FindInt32("view", &token);
	message->FindInt32("item", &item);
	message->FindString("action", &action);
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
			if (chosen == nullptr || !chosen->IsEnabled() || !menu->IsEnabled() || !field->IsEnabled())
				return;
			if (menu->IsRadioMode())
				chosen->SetMarked(true);
			chosen->Invoke();
		} else if (auto* list = dynamic_cast<BListView*>(view)) {
			list->Select(item);
		}
		return;
	}
	// Press, toggle, open: what Space does to the control with the focus.
	const char space[] = " ";
	view->KeyDown(space, 1);
}

}  // namespace bekit
