// PopupHost: a window's pop-up: its own borderless host on the display, drawn from the
// content's view, closed by a press outside it, Escape, or the content itself. The window
// owns one and routes its input here while it is open.
//
// Lifetime and threads: owned by its window, used on the window's thread only (or with
// the window locked). Closing tells the content and redraws the owner that opened it.
#pragma once

#include <InterfaceDefs.h>
#include <Messenger.h>

class BMessage;
class BView;
class BWindow;

namespace bekit {

class Canvas;
class PopupContent;

class PopupHost {
public:
	explicit PopupHost(BWindow* window);
	~PopupHost();

	// Creates the pop-up's host for `content` at `screenWhere`, input going to `target`;
	// false (nothing opened) when the display refuses it. Show() puts it on screen.
	bool Open(PopupContent* content, BPoint screenWhere, float minWidth, BView* owner,
		const BMessenger& target);
	void Show();
	void Close();
	bool IsOpen() const { return fContent != nullptr; }
	PopupContent* Content() const { return fContent; }
	BWindow* Window() const { return fWindow; }
	BPoint ScreenOrigin() const { return fScreenOrigin; }

	// Draws the content into its host, if open.
	void Present();
	// A mouse message of the window while the pop-up is open; `windowOrigin` is the
	// window's top-left on screen (messages from the window's own host are in its coordinates).
	void HandleMouse(BMessage* message, BPoint windowOrigin);
	void HandleKey(int8 byte);
	// `view` is leaving the window: if it opened the pop-up, the pop-up closes.
	void ViewRemoved(BView* view);

	PopupHost(const PopupHost&) = delete;
	PopupHost& operator=(const PopupHost&) = delete;

private:
	BWindow* fWindow;
	PopupContent* fContent;
	BView* fOwner;
	BPoint fScreenOrigin;
	int32 fHost;
	Canvas* fCanvas;
};

}  // namespace bekit
