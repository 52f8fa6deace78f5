/*
 * Pumps a blocked window's messages until `done` answers true, sorting each into one of three
 * fates: handled now, dropped, or queued in fDeferred. Messages handled or dropped are deleted
 * here; queued ones stay alive for the later drain.
 */
#include "ModalLoop.h"

#include <AppDefs.h>
#include <Message.h>
#include <Window.h>

namespace bekit {

void ModalLoop::Run(BWindow& window, const std::function<bool()>& done)
{
	window.fModalDepth++;
	window.fMouseView = nullptr;
	while (!done()) {
		window.Update();
		BHandler* handler = nullptr;
		BMessage* message = window.bekit_NextMessage(20000, &handler);
		if (message == nullptr) {
			// Quit from another thread: the lock may be gone, leave without touching more.
			if (window.bekit_LoopEnding()) {
				window.fModalDepth--;
				window.fQuitting = true;
				return;
			}
			// No message came in this wait, so go round and ask done() again.
			continue;
		}
		// The queue records a token instead of the handler's pointer, because the handler may be
		// gone before the queue is drained.
		int32 token = handler != nullptr ? handler->bekit_Token() : window.bekit_Token();
		switch (message->what) {
			case kMsgUpdate:
#ifdef BEKIT_TEST_HOOKS
			case kMsgIdleProbe:
#endif
			case kMsgModalWake:
			case kMsgDrain:
				window.DispatchCore(message, &window);
				delete message;
				break;
			case B_WINDOW_RESIZED: {
				bool applied = false;
				message->FindBool("be:applied", &applied);
				if (applied) {
					window.fDeferred.push_back({message, window.bekit_Token()});
				} else {
					window.HandleResized(message);
					delete message;
				}
				break;
			}
			case B_MOUSE_DOWN:
			case B_MOUSE_UP:
			case B_MOUSE_MOVED:
			case B_KEY_DOWN:
			case B_KEY_UP:
			case B_MOUSE_WHEEL_CHANGED:
				// The window is blocked by the modal window: its input is not kept.
				delete message;
				break;
			default: window.fDeferred.push_back({message, token}); break;
		}
	}
	window.fModalDepth--;
	window.Update();
	// Only the outermost loop starts the drain: an inner loop taking the depth from 2 to 1 leaves
	// the queue waiting.
	if (window.fModalDepth == 0 && !window.fDeferred.empty())
		window.PostMessage(kMsgDrain);
}

}  // namespace bekit
