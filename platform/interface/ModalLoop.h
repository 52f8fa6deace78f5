// ModalLoop: a window's nested message loop while a modal window (an alert) blocks it. The
// window keeps drawing and following size changes from the desktop; its input is dropped,
// and every other message waits in the window's deferred queue, to be handled in order once
// the outermost loop ends. Loops nest (an alert from a window blocked by another alert).
//
// Threads: runs on the blocked window's own thread, with the window locked, inside the
// handling of one of its messages.
#pragma once

#include <functional>

class BWindow;

namespace bekit {

class ModalLoop {
public:
	// Returns once `done` answers true, or when the window is quit from another thread.
	static void Run(BWindow& window, const std::function<bool()>& done);
};

}  // namespace bekit
