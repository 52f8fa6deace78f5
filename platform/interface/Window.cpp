/*
 * Connects a tree of views to a host window of the display server. Layout is in logical units and
 * the host in device pixels, with fScale between them. Messages come in through DispatchMessage,
 * which routes mouse, keys and size reports to the views and ends with Update. Invalidate gathers
 * damage in fDamage; Update paints it into fCanvas and presents it. Messages held back in
 * fDeferred during a modal loop are handled in order before newer ones. The host exists from the
 * first Show until Quit or the destructor, and fHost is 0 when there is none.
 */
#include "Window.h"

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Menu.h>
#include <MenuItem.h>
#include <View.h>

#include "Accessibility.h"
#include "Badge.h"
#include "Canvas.h"
#include "DefaultButton.h"
#include "DisplayScale.h"
#include "DisplayServer.h"
#include "FocusGroup.h"
#include "KitAssert.h"
#include "MenuShortcuts.h"
#include "ModalLoop.h"
#include "PlatformTrace.h"
#include "PopupHost.h"
#include "TextRenderer.h"
#include "WindowProbe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The title is escaped but `state` goes in as it is, so it must be a plain word that needs no
// escaping in JSON.
void TraceWindow(const std::string& title, const char* state)
{
	if (!bekit::TraceEnabled())
		return;
	bekit::TraceEvent(std::string("{\"event\":\"window\",\"title\":") + bekit::JsonString(title)
		+ ",\"state\":\"" + state + "\"}");
}

#if BEKIT_ASSERTIONS
// On the window's own thread; before the window first runs, whoever builds it.
bool OnWindowThread(const BWindow* window)
{
	return window->Thread() < 0 || find_thread(nullptr) == window->Thread();
}

// On the window's thread or holding its lock (its thread holds it while it handles a
// message); before it first runs, whoever builds it.
bool MayTouch(const BWindow* window)
{
	return window->Thread() < 0 || window->IsLocked();
}
#endif

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
	: BLooper(title), fFrame(frame), fTitle(title != nullptr ? title : ""), fType(type),
	  fFlags(flags), fWorkspace(workspace), fTopView(nullptr), fFocus(nullptr), fMouseView(nullptr),
	  fHoverView(nullptr), fDefaultButton(nullptr), fMinWidth(0), fMaxWidth(32768), fMinHeight(0),
	  fMaxHeight(32768), fHost(0), fShown(false), fHidden(false), fActive(false), fQuitting(false),
	  fEverShown(false), fShowPending(false), fUpdatePending(false), fCanvas(new bekit::Canvas()),
	  fDamage(new bekit::PixelRect()), fPopup(new bekit::PopupHost(this)),
	  fGroups(new bekit::FocusGroup()), fModalDepth(0), fTraced(true), fAccessibleStale(true),
	  fScale(bekit::DisplayScale::Factor()), fHostWidth(0), fHostHeight(0), fOwnerHost(0),
	  fAskedWidth(0), fAskedHeight(0), fZoomAsks(false)
{
	bekit_MarkWindow({});
	bekit::TextRenderer::Prepare();
	fCanvas->SetScale(fScale);
	// An inverted frame collapses to zero size at its top left corner, so the top view starts with
	// usable bounds.
	if (!fFrame.IsValid())
		fFrame = BRect(fFrame.left, fFrame.top, fFrame.left, fFrame.top);
	fTopView = new BView(Bounds(), nullptr, B_FOLLOW_ALL, 0);
	fTopView->SetViewColor(B_PANEL_BACKGROUND_COLOR_VALUE);
	// The top view has no parent, so its next handler is the window: what no view handles ends up
	// here. fPopup and fGroups already exist, which matters as soon as a view is removed.
	fTopView->Attach(this);
}

BWindow::~BWindow()
{
	ClosePopup();
	if (fHost != 0) {
		bekit::DisplayServer::Get().DestroyHost(fHost);
		fHost = 0;
	}
	BView* top = fTopView;
	// Detaching calls ViewRemoved for each attached view, which uses fPopup and fGroups, so these
	// are deleted only afterwards.
	top->Detach();
	fTopView = nullptr;
	delete top;
	// The queue owns its messages; those still waiting when the window goes are freed unhandled.
	for (auto& [message, token] : fDeferred)
		delete message;
	delete fCanvas;
	delete fDamage;
	delete fPopup;
	delete fGroups;
}

void BWindow::CreateHost()
{
	bekit::HostOptions options;
	options.title = fTitle;
	options.x = bekit::DisplayScale::ToDevice(fFrame.left, fScale);
	options.y = bekit::DisplayScale::ToDevice(fFrame.top, fScale);
	options.width = DeviceExtent(fFrame.Width());
	options.height = DeviceExtent(fFrame.Height());
	fHostWidth = options.width;
	fHostHeight = options.height;
	// Locking one direction leaves the host resizable; that direction is pinned below by an equal
	// minimum and maximum. Only with both locked is the host not resizable at all.
	options.resizable = (fFlags & B_NOT_RESIZABLE) == 0
		&& (fFlags & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE))
			!= (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE);
	options.modal = fType == B_MODAL_WINDOW;
	options.owner = fOwnerHost;
	options.traced = fTraced;
	bekit::DisplayServer& display = bekit::DisplayServer::Get();
	fHost = display.CreateHost(options, BMessenger(this));
	if (fHost == 0)
		return;
	float minW = fMinWidth, maxW = fMaxWidth, minH = fMinHeight, maxH = fMaxHeight;
	if (fFlags & B_NOT_H_RESIZABLE)
		minW = maxW = fFrame.Width();
	if (fFlags & B_NOT_V_RESIZABLE)
		minH = maxH = fFrame.Height();
	// The maximum is capped in device pixels: at a scale of 2 the default limit of 32768 is cut to
	// 16383 logical.
	display.SetSizeLimits(fHost, DeviceExtent(minW),
		DeviceExtent(std::min(maxW, 32766.0f / fScale)), DeviceExtent(minH),
		DeviceExtent(std::min(maxH, 32766.0f / fScale)));
}

void BWindow::Show()
{
	// Test support and other threads look at the host while the window comes up.
	bool locked = Lock();
	ShowLocked();
	if (locked)
		Unlock();
}

void BWindow::ShowLocked()
{
	// The first Show creates the host and starts the window's thread, but does not put the host on
	// the screen. fShowPending leaves that to Update, after the first picture is presented, so the
	// window does not come up empty. The update message is queued before Run so that the thread
	// has it waiting. Later calls only undo Hide.
	if (!fEverShown) {
		fEverShown = true;
		fShown = true;
		CreateHost();
		fShowPending = true;
		Invalidate(Bounds());
		PostMessage(bekit::kMsgUpdate);
		fUpdatePending = true;
		if (fTraced)
			TraceWindow(fTitle, "shown");
		bekit::Accessibility::WindowShown(this);
		Run();
		return;
	}
	if (fHidden) {
		fHidden = false;
		if (fHost != 0)
			bekit::DisplayServer::Get().ShowHost(fHost, true);
	}
}

void BWindow::Hide()
{
	bool locked = Lock();
	HideLocked();
	if (locked)
		Unlock();
}

void BWindow::HideLocked()
{
	if (fHidden)
		return;
	fHidden = true;
	ClosePopup();
	if (fHost != 0)
		bekit::DisplayServer::Get().ShowHost(fHost, false);
}

bool BWindow::IsHidden() const
{
	return !fShown || fHidden;
}

void BWindow::Quit()
{
	BEKIT_ASSERT(OnWindowThread(this) || IsLocked());
	// Set first so that Update stops painting and Invalidate stops posting while the window comes
	// down. Clearing fHost keeps the destructor from destroying the host twice. In the Be API
	// BLooper::Quit deletes the looper, so it stays the last call.
	fQuitting = true;
	ClosePopup();
	if (fHost != 0) {
		bekit::DisplayServer::Get().DestroyHost(fHost);
		fHost = 0;
	}
	if (fEverShown && fTraced)
		TraceWindow(fTitle, "closed");
	if (fEverShown)
		bekit::Accessibility::WindowClosed(this);
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return true;
}

void BWindow::MoveTo(BPoint where)
{
	if (where == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(where);
	if (fHost != 0)
		bekit::DisplayServer::Get().MoveHost(fHost, bekit::DisplayScale::ToDevice(where.x, fScale),
			bekit::DisplayScale::ToDevice(where.y, fScale));
}

void BWindow::ClampSize(float* width, float* height) const
{
	// The minimum wins when the limits contradict each other.
	*width = std::max(std::min(*width, fMaxWidth), fMinWidth);
	*height = std::max(std::min(*height, fMaxHeight), fMinHeight);
	*width = std::max(*width, 0.0f);
	*height = std::max(*height, 0.0f);
}

// Changes the frame, lays out the views and marks everything damaged, but does not tell the host.
// The damage covers the larger of layout and host, and pixel edges are inclusive, hence the - 1.
// It replaces older damage because it covers the full area.
void BWindow::ApplySize(float width, float height)
{
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	fTopView->ResizeTo(width, height);
	*fDamage = bekit::PixelRect{0, 0, std::max(DeviceExtent(width), fHostWidth) - 1,
		std::max(DeviceExtent(height), fHostHeight) - 1};
}

int32 BWindow::DeviceExtent(float extent) const
{
	return bekit::DisplayScale::DeviceExtent(extent, fScale);
}

void BWindow::ResizeTo(float width, float height)
{
	// A NaN would pass through the clamp and spoil the frame, so the request is dropped.
	if (std::isnan(width) || std::isnan(height))
		return;
	ClampSize(&width, &height);
	if (width == fFrame.Width() && height == fFrame.Height()) {
		// The host is on its way back to the frame from before a maximize: it needs telling.
		if (fZoomAsks && fHost != 0) {
			fHostWidth = fAskedWidth = DeviceExtent(width);
			fHostHeight = fAskedHeight = DeviceExtent(height);
			bekit::DisplayServer::Get().ResizeHost(fHost, fHostWidth, fHostHeight);
		}
		return;
	}
	// The host size is recorded before ApplySize, which uses it for the damage. The asked size is
	// kept so that HandleResized can tell the answer to this request from the answer to an earlier
	// one.
	fHostWidth = DeviceExtent(width);
	fHostHeight = DeviceExtent(height);
	ApplySize(width, height);
	fAskedWidth = fHostWidth;
	fAskedHeight = fHostHeight;
	if (fHost != 0)
		bekit::DisplayServer::Get().ResizeHost(fHost, fHostWidth, fHostHeight);
	// Like a size change from the desktop, the hook runs on the window's thread.
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddInt64("when", system_time());
	resized.AddFloat("width", width);
	resized.AddFloat("height", height);
	resized.AddBool("be:applied", true);
	PostMessage(&resized);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	// NaN stands for no limit and becomes the default, 0 or 32768. The current size is then fitted
	// to the new limits through ResizeTo.
	fMinWidth = std::isnan(minWidth) ? 0 : minWidth;
	fMaxWidth = std::isnan(maxWidth) ? 32768 : maxWidth;
	fMinHeight = std::isnan(minHeight) ? 0 : minHeight;
	fMaxHeight = std::isnan(maxHeight) ? 32768 : maxHeight;
	if (fHost != 0) {
		bekit::DisplayServer::Get().SetSizeLimits(fHost, DeviceExtent(fMinWidth),
			DeviceExtent(std::min(fMaxWidth, 32766.0f / fScale)), DeviceExtent(fMinHeight),
			DeviceExtent(std::min(fMaxHeight, 32766.0f / fScale)));
	}
	float w = fFrame.Width(), h = fFrame.Height();
	ClampSize(&w, &h);
	ResizeTo(w, h);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
	float* maxHeight) const
{
	if (minWidth)
		*minWidth = fMinWidth;
	if (maxWidth)
		*maxWidth = fMaxWidth;
	if (minHeight)
		*minHeight = fMinHeight;
	if (maxHeight)
		*maxHeight = fMaxHeight;
}

void BWindow::Zoom()
{
	// The display server answers in device pixels, while frames are logical. ResizeTo still
	// applies the size limits, so the window may end up smaller than the usable area.
	BRect usable =
		bekit::DisplayScale::ToLogical(bekit::DisplayServer::Get().UsableFrame(), fScale);
	Zoom(usable.LeftTop(), usable.Width(), usable.Height());
}

void BWindow::Zoom(BPoint origin, float width, float height)
{
	MoveTo(origin);
	ResizeTo(width, height);
}

void BWindow::SetTitle(const char* title)
{
	fTitle = title != nullptr ? title : "";
	SetName(fTitle.c_str());
	fAccessibleStale = true;
	if (fHost != 0)
		bekit::DisplayServer::Get().SetTitle(fHost, fTitle.c_str());
}

void BWindow::SetDefaultButton(BButton* button)
{
	if (button == fDefaultButton)
		return;
	BButton* old = fDefaultButton;
	fDefaultButton = button;
	// The old button is unmarked before the new one is marked, so the two are not marked at the
	// same time.
	if (old != nullptr)
		bekit::DefaultButton::Mark(old, false);
	if (button != nullptr)
		bekit::DefaultButton::Mark(button, true);
}

void BWindow::AddChild(BView* child, BView* before)
{
	fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
	// The search starts below the top view, which belongs to the window and was not added by the
	// program.
	for (int32 i = 0; i < fTopView->CountChildren(); i++) {
		if (BView* found = fTopView->ChildAt(i)->FindView(name))
			return found;
	}
	return nullptr;
}

BView* BWindow::FindView(BPoint where) const
{
	return fTopView->ViewAt(where);
}

void BWindow::Activate(bool active)
{
	if (active && fHost != 0)
		bekit::DisplayServer::Get().Activate(fHost);
}

void BWindow::UpdateIfNeeded()
{
	// On another thread this does nothing; painting is left to the window's own thread.
	if (find_thread(nullptr) == Thread())
		Update();
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameResized(float, float)
{}

void BWindow::FrameMoved(BPoint)
{}

void BWindow::WindowActivated(bool)
{}

void BWindow::ViewInvalidated(BRect windowRect, bekit::Badge<BView>)
{
	Invalidate(windowRect);
}

void BWindow::Invalidate(BRect windowRect)
{
	// The rectangle is in window coordinates, and DrawTree moves the canvas origin, so it is put
	// back before converting to pixels. On the window's own thread no message is needed, because
	// DispatchMessage ends with Update.
	fCanvas->SetOrigin(0, 0);
	bekit::PixelRect r = fCanvas->ToPixels(windowRect);
	*fDamage = fDamage->Union(r);
	fAccessibleStale = true;
	// From another thread (holding the lock) nothing else would make the window draw.
	if (fEverShown && !fUpdatePending && !fQuitting && find_thread(nullptr) != Thread()) {
		// Many changes from another thread share one message; the flag is cleared when that
		// message is handled.
		fUpdatePending = true;
		PostMessage(bekit::kMsgUpdate);
	}
}

void BWindow::ViewFocused(BView* view, bool focus, bekit::Badge<BView>)
{
	if (focus) {
		if (fFocus == view)
			return;
		BView* old = fFocus;
		// The new focus is in place before either view is redrawn or scrolled. Giving up a focus
		// that the view does not hold is ignored.
		fFocus = view;
		if (old != nullptr)
			old->Invalidate();
		if (view != nullptr) {
			fGroups->Focused(view);
			bekit::FocusGroup::ScrollIntoView(view);
			view->Invalidate();
		}
	} else if (fFocus == view) {
		fFocus = nullptr;
		if (view != nullptr)
			view->Invalidate();
	}
}

void BWindow::ViewRemoved(BView* view, bekit::Badge<BView>)
{
	// The window keeps bare pointers to views, and this is where they are cleared. A new pointer
	// of that kind must be cleared here too, or it would outlive its view.
	if (fFocus == view)
		fFocus = nullptr;
	if (fMouseView == view)
		fMouseView = nullptr;
	if (fHoverView == view)
		fHoverView = nullptr;
	fPopup->ViewRemoved(view);
	fGroups->Removed(view);
	if (bekit::DefaultButton::Is(fDefaultButton, view))
		fDefaultButton = nullptr;
}

void BWindow::Update()
{
	if (fQuitting || !fEverShown || fHost == 0)
		return;
	// All of what the host was given, when a window manager imposed more than the window's
	// limits allow: the layout keeps its size and the rest is the window's background.
	int32 pw = std::max(DeviceExtent(fFrame.Width()), fHostWidth);
	int32 ph = std::max(DeviceExtent(fFrame.Height()), fHostHeight);
	// A canvas of a new size needs its whole picture again, whatever damage was recorded.
	if (fCanvas->Width() != pw || fCanvas->Height() != ph) {
		fCanvas->Resize(pw, ph);
		*fDamage = bekit::PixelRect{0, 0, pw - 1, ph - 1};
	}
	bekit::DisplayServer& display = bekit::DisplayServer::Get();
	if (!fDamage->IsEmpty()) {
		// The damage is copied and cleared before drawing, so that an Invalidate from inside a
		// Draw is kept for the next Update rather than wiped out.
		bekit::PixelRect damage = fDamage->Intersect(bekit::PixelRect{0, 0, pw - 1, ph - 1});
		*fDamage = bekit::PixelRect();
		if (!damage.IsEmpty()) {
			fCanvas->SetClip(bekit::PixelRect{0, 0, pw - 1, ph - 1});
			fTopView->DrawTree(*fCanvas, damage, BPoint(0, 0));
			if (pw > DeviceExtent(fFrame.Width()) || ph > DeviceExtent(fFrame.Height())) {
				fCanvas->SetClip(damage);
				fCanvas->SetOrigin(0, 0);
				fCanvas->FillOutside(fFrame.Width(), fFrame.Height(), fTopView->ViewColor());
			}
			display.Present(fHost, *fCanvas, damage);
		}
	}
	if (fShowPending) {
		// The first picture has been presented by now. If the window was hidden in the meantime,
		// the host stays off the screen until Show.
		fShowPending = false;
		bekit::TextRenderer::AwaitPrepared();
		if (!fHidden)
			display.ShowHost(fHost, true);
	}
	fPopup->Present();
	// Several changes cost one refresh per update. While no assistive technology is active the
	// flag stays set, so the first one to appear gets a fresh tree.
	if (fAccessibleStale && bekit::Accessibility::Active()) {
		fAccessibleStale = false;
		bekit::Accessibility::Refresh(this);
	}
}

void BWindow::bekit_RedrawAll()
{
	BEKIT_ASSERT(MayTouch(this));
	*fDamage = bekit::PixelRect{0, 0, std::max(DeviceExtent(fFrame.Width()), fHostWidth) - 1,
		std::max(DeviceExtent(fFrame.Height()), fHostHeight) - 1};
	Update();
}

void BWindow::NavigateFocus(bool forward)
{
	std::vector<BView*> views;
	fTopView->CollectNavigable(views);
	views.erase(std::remove(views.begin(), views.end(), fTopView), views.end());
	// A scrolled column of controls is one stop: its members stand in for one another.
	BView* group = bekit::FocusGroup::Of(fFocus);
	// Stops may leave out the focused view in favour of another member of its group; the search
	// below then takes that member as the place to start from.
	views = fGroups->Stops(views);
	if (views.empty())
		return;
	auto it = std::find(views.begin(), views.end(), fFocus);
	if (it == views.end() && group != nullptr) {
		it = std::find_if(views.begin(), views.end(),
			[group](BView* view) { return bekit::FocusGroup::Of(view) == group; });
	}
	BView* next;
	// With no starting place, forward begins at the first stop and backward at the last. Otherwise
	// the order wraps round: from the last of A, B, C forward leads to A.
	if (it == views.end())
		next = forward ? views.front() : views.back();
	else if (forward)
		next = (it + 1 == views.end()) ? views.front() : *(it + 1);
	else
		next = (it == views.begin()) ? views.back() : *(it - 1);
	next->MakeFocus(true);
}

void BWindow::HandleMouse(BMessage* message)
{
	// The message itself is rewritten, so the popup and the views both see logical units: at a
	// scale of 1.5, (300, 150) becomes (200, 100).
	if (fScale != 1) {
		BPoint device;
		if (message->FindPoint("where", &device) == B_OK)
			message->ReplacePoint("where", BPoint(device.x / fScale, device.y / fScale));
	}
	if (fPopup->IsOpen()) {
		fPopup->HandleMouse(message, fFrame.LeftTop());
		fAccessibleStale = true;
		return;
	}
	// An event meant for the popup can arrive after it has closed. It is dropped, or it would land
	// as a click on whatever view is at that point.
	bool popup = false;
	if (message->FindBool("be:popup", &popup) == B_OK && popup)
		return;
	BPoint where;
	message->FindPoint("where", &where);
	switch (message->what) {
		case B_MOUSE_DOWN: {
			BView* view = fTopView->ViewAt(where);
			// The view pressed keeps the mouse until the button is released: it gets the moves and
			// the release even when the pointer has left it.
			fMouseView = view;
			if (view != nullptr)
				view->MouseDown(view->ConvertFromWindow(where));
			break;
		}
		case B_MOUSE_UP: {
			BView* view = fMouseView != nullptr ? fMouseView : fTopView->ViewAt(where);
			fMouseView = nullptr;
			if (view != nullptr)
				view->MouseUp(view->ConvertFromWindow(where));
			break;
		}
		case B_MOUSE_MOVED: {
			BView* under = fTopView->ViewAt(where);
			// While a button is held, the hover view does not change. The first move after the
			// release sends the exit and enter calls that are due.
			if (fMouseView != nullptr) {
				uint32 transit = fMouseView == under ? B_INSIDE_VIEW : B_OUTSIDE_VIEW;
				fMouseView->MouseMoved(fMouseView->ConvertFromWindow(where), transit, nullptr);
				break;
			}
			if (under != fHoverView) {
				if (fHoverView != nullptr)
					fHoverView->MouseMoved(fHoverView->ConvertFromWindow(where), B_EXITED_VIEW,
						nullptr);
				fHoverView = under;
				if (under != nullptr)
					under->MouseMoved(under->ConvertFromWindow(where), B_ENTERED_VIEW, nullptr);
			} else if (under != nullptr) {
				under->MouseMoved(under->ConvertFromWindow(where), B_INSIDE_VIEW, nullptr);
			}
			break;
		}
		case B_MOUSE_WHEEL_CHANGED: {
			float dy = 0;
			message->FindFloat("be:wheel_delta_y", &dy);
			// The wheel goes to the view the pointer last moved over, so before the first move it
			// has no effect.
			if (fHoverView != nullptr)
				fHoverView->WheelScrolled(dy);
			break;
		}
		default: break;
	}
}

void BWindow::HandleKey(BMessage* message)
{
	int8 byte = 0;
	int32 mods = 0, key = 0;
	message->FindInt8("byte", &byte);
	message->FindInt32("modifiers", &mods);
	message->FindInt32("key", &key);
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr)
		bytes = "";
	// The order of the tests decides who gets a key: an open popup, focus and window keys,
	// shortcuts, the default button, movement within a group, and last the focused view. A key
	// taken by one step does not reach those after it.
	if (fPopup->IsOpen()) {
		fPopup->HandleKey(byte);
		// The highlight moved, or the menu closed: the focus assistive technology follows.
		fAccessibleStale = true;
		return;
	}
	if (byte == B_TAB && (mods & (B_CONTROL_KEY | B_COMMAND_KEY)) == 0) {
		NavigateFocus((mods & B_SHIFT_KEY) == 0);
		return;
	}
	if (byte == B_FUNCTION_KEY && key == B_F11_KEY) {
		if ((fFlags & B_NOT_ZOOMABLE) == 0)
			Zoom();
		return;
	}
	// Command is Alt on Linux; Control does what Command does, as Linux programs expect.
	if ((mods & (B_COMMAND_KEY | B_CONTROL_KEY)) && (byte == 'w' || byte == 'W')) {
		// Posted rather than quitting at once, so that QuitRequested can refuse. The key is used
		// up even when the window may not be closed.
		if ((fFlags & B_NOT_CLOSABLE) == 0)
			PostMessage(B_QUIT_REQUESTED);
		return;
	}
	if (HandleShortcut(byte, uint32(mods)))
		return;
	if (byte == B_ENTER && bekit::DefaultButton::Press(fDefaultButton))
		return;
	if (fFocus != nullptr && (mods & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
		std::vector<BView*> views;
		fTopView->CollectNavigable(views);
		if (BView* next = fGroups->Move(views, fFocus, char(byte))) {
			next->MakeFocus(true);
			return;
		}
	}
	if (fFocus != nullptr)
		fFocus->KeyDown(bytes, int32(std::strlen(bytes)));
}

bool BWindow::HandleShortcut(int8 byte, uint32 mods)
{
	// The standard editing keys as Linux programs have them, beside Command + key.
	uint32 edit = 0;
	if (byte == B_INSERT && (mods & B_CONTROL_KEY))
		edit = B_COPY;
	else if (byte == B_INSERT && (mods & B_SHIFT_KEY))
		edit = B_PASTE;
	else if (byte == B_DELETE && (mods & B_SHIFT_KEY))
		edit = B_CUT;
	if (edit == 0 && (mods & (B_COMMAND_KEY | B_CONTROL_KEY)) == 0)
		return false;
	// Only printable ASCII gets this far, which also keeps negative bytes away from tolower, where
	// they would be undefined.
	if (edit == 0 && byte > ' ' && byte < 127) {
		char key = char(std::tolower(byte));
		// A menu item with the same key wins over the built-in editing letters. A radio item is
		// marked before it is invoked, so whoever receives the message finds the new choice in
		// place.
		if (BMenuItem* item = bekit::MenuShortcuts::Find(fTopView, key)) {
			if (item->Menu() != nullptr && item->Menu()->IsRadioMode())
				item->SetMarked(true);
			item->Invoke();
			return true;
		}
		switch (key) {
			case 'x': edit = B_CUT; break;
			case 'c': edit = B_COPY; break;
			case 'v': edit = B_PASTE; break;
			case 'a': edit = B_SELECT_ALL; break;
			default: break;
		}
	}
	if (edit == 0)
		return false;
	// Sent to the focused view, or to the window without one. True means the key is used up,
	// whether or not the receiver acts on the message.
	PostMessage(edit, fFocus != nullptr ? static_cast<BHandler*>(fFocus) : this);
	return true;
}

void BWindow::HandleResized(BMessage* message)
{
	float w = fFrame.Width(), h = fFrame.Height();
	message->FindFloat("width", &w);
	message->FindFloat("height", &h);
	bool applied = false;
	message->FindBool("be:applied", &applied);
	// ResizeTo, or a report handled in a modal loop, has already changed the layout; only the hook
	// is left to run.
	if (applied) {
		FrameResized(w, h);
		return;
	}
	// The host's report is in device pixels.
	int32 dw = std::max<int32>(1, int32(std::lround(w)) + 1),
		  dh = std::max<int32>(1, int32(std::lround(h)) + 1);
	bool asked = false;
	if (message->FindBool("be:asked", &asked) == B_OK && asked) {
		// The host took the size last asked of it: a report from outside handled since the
		// request was older, and is superseded. One asked before the last is news to no one.
		if (dw != fAskedWidth || dh != fAskedHeight)
			return;
	}
	w = bekit::DisplayScale::LogicalExtent(dw, fScale);
	h = bekit::DisplayScale::LogicalExtent(dh, fScale);
	// Two sizes are kept from here on: the host's as reported, and the clamped one for the layout.
	// If the limit is 600 wide and the host imposes 800, the views stay at 600 and Update fills
	// the rest.
	float cw = w, ch = h;
	ClampSize(&cw, &ch);
	fHostWidth = dw;
	fHostHeight = dh;
	// A size outside the limits is the window manager's to impose (a tiling layout, a
	// maximize that ignores the limits): the layout keeps its size within it and the rest is
	// painted. Setting the host back would not do: a window manager that insists keeps its
	// size without a word, and the window would only draw part of what it has.
	if (cw != w || ch != h)
		*fDamage = bekit::PixelRect{0, 0, std::max(DeviceExtent(cw), dw) - 1,
			std::max(DeviceExtent(ch), dh) - 1};
	// An echo of a size the window already has is no change.
	if (cw == fFrame.Width() && ch == fFrame.Height())
		return;
	ApplySize(cw, ch);
	if (fModalDepth > 0) {
		// The hook waits with every other message until the modal loop ends.
		BMessage* later = new BMessage(B_WINDOW_RESIZED);
		later->AddFloat("width", cw);
		later->AddFloat("height", ch);
		later->AddBool("be:applied", true);
		// The handler is stored as a token, not a pointer, since it may be deleted before the
		// message is handled.
		fDeferred.push_back({later, bekit_Token()});
		return;
	}
	FrameResized(cw, ch);
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Every hook of the window and its views runs here.
	BEKIT_ASSERT(OnWindowThread(this));
	// With older messages still waiting, the new one joins the end of the queue, and the queue is
	// drained in order. The queue needs a message of its own, so the current one is taken from the
	// looper, or copied when that is not the one passed in.
	if (fModalDepth == 0 && !fDeferred.empty()) {
		BMessage* own = DetachCurrentMessage();
		if (own != message) {
			delete own;
			own = new BMessage(*message);
		}
		fDeferred.push_back({own, handler != nullptr ? handler->bekit_Token() : bekit_Token()});
		DrainDeferred();
	} else {
		DispatchCore(message, handler);
	}
	if (!fQuitting)
		Update();
}

void BWindow::DrainDeferred()
{
	// The conditions are tested again for each message, because handling one may start a modal
	// loop or quit the window. What is left stays queued.
	while (!fDeferred.empty() && fModalDepth == 0 && !fQuitting) {
		auto [message, token] = fDeferred.front();
		fDeferred.pop_front();
		BHandler* handler = BHandler::bekit_HandlerForToken(token);
		// If the handler is gone or has moved to another looper, the window takes the message
		// instead.
		if (handler == nullptr || handler->Looper() != this)
			handler = this;
		DispatchCore(message, handler);
		delete message;
	}
}

void BWindow::DispatchCore(BMessage* message, BHandler* handler)
{
	// Only messages for the window itself are sorted here; those for a view go to BLooper, even
	// when they have the same code.
	if (handler == nullptr || handler == this) {
		switch (message->what) {
			case B_MOUSE_DOWN:
			case B_MOUSE_UP:
			case B_MOUSE_MOVED:
			case B_MOUSE_WHEEL_CHANGED: HandleMouse(message); return;
			case B_KEY_DOWN: HandleKey(message); return;
			case B_KEY_UP: {
				const char* bytes = nullptr;
				if (fFocus != nullptr && message->FindString("bytes", &bytes) == B_OK
					&& bytes != nullptr)
					fFocus->KeyUp(bytes, int32(std::strlen(bytes)));
				return;
			}
			case B_WINDOW_RESIZED: HandleResized(message); return;
			case B_WINDOW_MOVED: {
				BPoint where;
				if (message->FindPoint("where", &where) != B_OK)
					return;
				// The host's position is in device pixels.
				where = BPoint(std::round(where.x / fScale), std::round(where.y / fScale));
				// A report of the position the frame already has, such as the echo of MoveTo,
				// calls no hook.
				if (where != fFrame.LeftTop()) {
					fFrame.OffsetTo(where);
					FrameMoved(where);
				}
				return;
			}
			case B_WINDOW_ACTIVATED: {
				bool active = false;
				message->FindBool("active", &active);
				if (active == fActive)
					return;
				fActive = active;
				fAccessibleStale = true;
				if (!active)
					ClosePopup();
				WindowActivated(active);
				return;
			}
			case B_ZOOM:
				if ((fFlags & B_NOT_ZOOMABLE) == 0) {
					bool restored = false;
					// Set only for the length of Zoom. It makes ResizeTo send the size to the host
					// even when the frame already has it.
					fZoomAsks = message->FindBool("be:restored", &restored) == B_OK && restored;
					Zoom();
					fZoomAsks = false;
				}
				return;
			// The message paints nothing itself; handling it leads to the Update at the end of
			// DispatchMessage.
			case bekit::kMsgUpdate: fUpdatePending = false; return;
#ifdef BEKIT_TEST_HOOKS
			case bekit::kMsgIdleProbe: {
				void* pointer = nullptr;
				if (message->FindPointer("probe", &pointer) == B_OK && pointer != nullptr) {
					static_cast<bekit::testhook::WindowProbe*>(pointer)->Answer(CountMessages(),
						fDeferred.empty() || fModalDepth > 0);
				}
				return;
			}
#endif
			case bekit::kMsgDrain:
			case bekit::kMsgModalWake: return;
			case bekit::kMsgAccessibleAction: bekit::Accessibility::Perform(this, message); return;
			case bekit::kMsgAccessibleRefresh: fAccessibleStale = true; return;
			default: break;
		}
	}
	BLooper::DispatchMessage(message, handler);
}

void BWindow::ModalWait(const std::function<bool()>& done, bekit::Badge<BAlert>)
{
	BEKIT_ASSERT(OnWindowThread(this));
	bekit::ModalLoop::Run(*this, done);
}

void BWindow::SetTraced(bool traced, bekit::Badge<BAlert>)
{
	// ShowLocked and CreateHost read this flag, so it must be set before the first Show to cover
	// the whole life of the window.
	fTraced = traced;
}

void BWindow::SetOwner(const BWindow* owner, bekit::Badge<BAlert>)
{
	// Copies the owner's host as it is now. An owner not yet shown has none and counts as no
	// owner, and CreateHost reads the value once.
	fOwnerHost = owner != nullptr ? owner->fHost : 0;
}

void BWindow::OpenPopup(bekit::PopupContent* content, BPoint screenWhere, float minWidth,
	BView* owner, bekit::Badge<BMenuField>)
{
	BEKIT_ASSERT(OnWindowThread(this));
	ClosePopup();
	if (content == nullptr || fHost == 0)
		return;
	if (!fPopup->Open(content, screenWhere, minWidth, owner, BMessenger(this)))
		return;
	// The press that opened the popup no longer holds the mouse for its view. Update then presents
	// the popup's picture before Show puts it on the screen.
	fMouseView = nullptr;
	Update();
	fPopup->Show();
}

void BWindow::ClosePopup(bekit::Badge<BMenuField>)
{
	ClosePopup();
}

void BWindow::ClosePopup()
{
	fPopup->Close();
}
