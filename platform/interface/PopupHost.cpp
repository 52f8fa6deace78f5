/*
 * Gives a PopupContent its own host on the display, draws its view there and passes input to it.
 * Open() only creates the host, and Show() makes it visible. fContent doubles as the open flag,
 * and HandleMouse() and HandleKey() use it without a check, so they may be called only while
 * IsOpen() is true.
 */
#include "PopupHost.h"

#include "DisplayScale.h"

#include <AppDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "Canvas.h"
#include "DisplayServer.h"
#include "PopupContent.h"

#include <cmath>

namespace bekit {

PopupHost::PopupHost(BWindow* window)
	: fWindow(window), fContent(nullptr), fOwner(nullptr), fHost(0), fCanvas(new Canvas())
{}

PopupHost::~PopupHost()
{
	Close();
	delete fCanvas;
}

bool PopupHost::Open(PopupContent* content, BPoint screenWhere, float minWidth, BView* owner,
	const BMessenger& target)
{
	Close();
	// Layout sizes the view, so it must run before the frame is read for the host's size.
	content->Layout(minWidth);
	BRect f = content->View()->Frame();
	HostOptions options;
	options.popup = true;
	float scale = fWindow->bekit_Scale();
	fCanvas->SetScale(scale);
	options.x = DisplayScale::ToDevice(screenWhere.x, scale);
	options.y = DisplayScale::ToDevice(screenWhere.y, scale);
	options.width = DisplayScale::DeviceExtent(f.Width(), scale);
	options.height = DisplayScale::DeviceExtent(f.Height(), scale);
	fHost = DisplayServer::Get().CreateHost(options, target);
	// fContent is not yet set, so after a refusal IsOpen() stays false and the content hears
	// neither Opened() nor Closed().
	if (fHost == 0)
		return false;
	fContent = content;
	fOwner = owner;
	fScreenOrigin = screenWhere;
	content->Opened(this);
	return true;
}

void PopupHost::Show()
{
	if (fHost != 0)
		DisplayServer::Get().ShowHost(fHost, true);
}

void PopupHost::Close()
{
	if (fContent == nullptr)
		return;
	// The fields are cleared before the callbacks run, so a Close() made from inside Closed()
	// returns at once.
	PopupContent* content = fContent;
	BView* owner = fOwner;
	fContent = nullptr;
	fOwner = nullptr;
	if (fHost != 0) {
		DisplayServer::Get().DestroyHost(fHost);
		fHost = 0;
	}
	content->Closed();
	if (owner != nullptr)
		owner->Invalidate();
}

void PopupHost::Present()
{
	if (fContent == nullptr || fHost == 0)
		return;
	BView* view = fContent->View();
	BRect f = view->Frame();
	float scale = fWindow->bekit_Scale();
	// The size is worked out again for each drawing, so the canvas follows a changed frame.
	fCanvas->Resize(DisplayScale::DeviceExtent(f.Width(), scale),
		DisplayScale::DeviceExtent(f.Height(), scale));
	PixelRect all{0, 0, fCanvas->Width() - 1, fCanvas->Height() - 1};
	fCanvas->SetClip(all);
	view->DrawTree(*fCanvas, all, BPoint(0, 0));
	DisplayServer::Get().Present(fHost, *fCanvas, all);
}

void PopupHost::HandleMouse(BMessage* message, BPoint windowOrigin)
{
	BPoint where;
	message->FindPoint("where", &where);
	bool popup = false;
	message->FindBool("be:popup", &popup);
	// Positions not marked as the pop-up's own go through screen coordinates: (10, 5) in a window
	// at (100, 200), with the pop-up at (90, 180), becomes (20, 25).
	BPoint inside = where;
	if (!popup)
		inside = where + windowOrigin - fScreenOrigin;
	if (!fContent->View()->Bounds().Contains(inside)) {
		// Outside the content only a press closes the pop-up; moves and releases there are
		// ignored.
		if (message->what == B_MOUSE_DOWN)
			Close();
		return;
	}
	switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_MOVED:
		case B_MOUSE_UP: fContent->MouseInside(message->what, inside); break;
		default: break;
	}
}

void PopupHost::HandleKey(int8 byte)
{
	if (byte == B_ESCAPE)
		Close();
	else
		fContent->KeyDown(byte);
}

void PopupHost::ViewRemoved(BView* view)
{
	if (fContent != nullptr && view == fOwner) {
		// Cleared first so that Close() does not invalidate a view that is on its way out.
		fOwner = nullptr;
		Close();
	}
}

}  // namespace bekit
