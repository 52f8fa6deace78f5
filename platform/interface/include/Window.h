// BWindow: a looper with a host window on the display. Its thread starts at Show(); input
// arrives as messages posted by the display server and is handed to its views there. Every
// hook of a window and its views runs on the window's thread.
#pragma once

#include <InterfaceDefs.h>
#include <Looper.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>

class BAlert;
class BButton;
class BMenuField;
class BMessage;
class BView;

namespace bekit {
template <typename T> class Badge;
class Canvas;
class FocusGroup;
struct KitInspector;
class ModalLoop;
struct PixelRect;
class PopupContent;
class PopupHost;
}  // namespace bekit

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	virtual ~BWindow();

	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	// From the window's thread, or from another thread that holds the lock.
	virtual void Quit() override;
	virtual bool QuitRequested() override;

	BRect Frame() const { return fFrame; }
	BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy) { MoveTo(fFrame.left + dx, fFrame.top + dy); }
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh) { ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh); }
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
	// Proposes the screen's usable area to the Zoom hook.
	void Zoom();

	const char* Title() const { return fTitle.c_str(); }
	void SetTitle(const char* title);
	window_type Type() const { return fType; }
	uint32 Flags() const { return fFlags; }
	uint32 Workspaces() const { return fWorkspace; }

	void SetDefaultButton(BButton* button);
	BButton* DefaultButton() const { return fDefaultButton; }

	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* FindView(BPoint where) const;
	BView* CurrentFocus() const { return fFocus; }
	void Activate(bool active = true);
	bool IsActive() const { return fActive; }

	BPoint ConvertToScreen(BPoint p) const { return p + fFrame.LeftTop(); }
	BRect ConvertToScreen(BRect r) const { return r.OffsetByCopy(fFrame.left, fFrame.top); }
	BPoint ConvertFromScreen(BPoint p) const { return p - fFrame.LeftTop(); }
	BRect ConvertFromScreen(BRect r) const { return r.OffsetByCopy(-fFrame.left, -fFrame.top); }

	// Draws what is damaged now instead of after the current message.
	void UpdateIfNeeded();

	// --- hooks
	virtual void DispatchMessage(BMessage* message, BHandler* handler) override;
	virtual void MessageReceived(BMessage* message) override;
	virtual void FrameResized(float width, float height);
	virtual void FrameMoved(BPoint origin);
	virtual void Zoom(BPoint origin, float width, float height);
	virtual void WindowActivated(bool active);

	// Redraws every view into the window's buffer and presents it now (window locked). Open
	// to programs, as UpdateIfNeeded is; the interface benchmarks time it.
	void bekit_RedrawAll();
	// Device pixels per logical pixel, fixed when the window is made.
	float bekit_Scale() const { return fScale; }

	// --- kit-internal entry points: each names the one class that may call it
	void ViewInvalidated(BRect windowRect, bekit::Badge<BView>);
	void ViewFocused(BView* view, bool focus, bekit::Badge<BView>);
	void ViewRemoved(BView* view, bekit::Badge<BView>);
	// Opens `content` as a pop-up whose top-left corner is at `screenWhere`; `owner` is
	// redrawn when it closes. Only on the window's thread.
	void OpenPopup(bekit::PopupContent* content, BPoint screenWhere, float minWidth, BView* owner,
		bekit::Badge<BMenuField>);
	void ClosePopup(bekit::Badge<BMenuField>);
	// Alerts trace themselves, not as windows.
	void SetTraced(bool traced, bekit::Badge<BAlert>);
	// The window an alert belongs to: its host is the dialog's owner on the desktop.
	void SetOwner(const BWindow* owner, bekit::Badge<BAlert>);
	// Blocks the window's thread until `done` answers true, still handling drawing and
	// resizing; every other message waits and is handled afterwards, in order.
	void ModalWait(const std::function<bool()>& done, bekit::Badge<BAlert>);

private:
	friend class bekit::ModalLoop;
	friend struct bekit::KitInspector;

	void Invalidate(BRect windowRect);
	void ClosePopup();
	void HandleMouse(BMessage* message);
	void HandleKey(BMessage* message);
	// Command (or Control) + key: a menu item's shortcut, else cut, copy, paste or select
	// all for the focused view. False when the key is none of these.
	bool HandleShortcut(int8 byte, uint32 modifiers);
	void HandleResized(BMessage* message);
	void ApplySize(float width, float height);
	void ClampSize(float* width, float* height) const;
	int32 DeviceExtent(float extent) const;
	void Update();
	void NavigateFocus(bool forward);
	void DispatchCore(BMessage* message, BHandler* handler);
	void DrainDeferred();
	void CreateHost();
	void ShowLocked();
	void HideLocked();

	BRect fFrame;
	std::string fTitle;
	window_type fType;
	uint32 fFlags;
	uint32 fWorkspace;
	BView* fTopView;
	BView* fFocus;
	BView* fMouseView;
	BView* fHoverView;
	BButton* fDefaultButton;
	float fMinWidth;
	float fMaxWidth;
	float fMinHeight;
	float fMaxHeight;
	int32 fHost;
	bool fShown;
	bool fHidden;
	bool fActive;
	bool fQuitting;
	bool fEverShown;
	bool fShowPending;
	bool fUpdatePending;
	bekit::Canvas* fCanvas;
	bekit::PixelRect* fDamage;
	bekit::PopupHost* fPopup;
	bekit::FocusGroup* fGroups;
	int32 fModalDepth;
	std::deque<std::pair<BMessage*, int32>> fDeferred;
	bool fTraced;
	// Something changed that assistive technology may want to hear of.
	bool fAccessibleStale;
	float fScale;
	// The size the host was last given or reported, in device pixels: a window manager may
	// impose one outside the window's limits, and all of it is painted.
	int32 fHostWidth;
	int32 fHostHeight;
	int32 fOwnerHost;
	// The size last asked of the host, in device pixels.
	int32 fAskedWidth;
	int32 fAskedHeight;
	// While a zoom that undoes a window manager's maximize runs.
	bool fZoomAsks;
};

namespace bekit {
// Codes the kit posts to its own windows.
enum : uint32 {
	kMsgUpdate = 0x5f555044,  // '_UPD': draw what is damaged
#ifdef BEKIT_TEST_HOOKS
	kMsgIdleProbe = 0x5f49444c,  // '_IDL': test support's probe ("probe" pointer)
#endif
	kMsgDrain = 0x5f44524e,              // '_DRN': handle what waited during a modal loop
	kMsgModalWake = 0x5f4d574b,          // '_MWK': a modal wait may be over
	kMsgAccessibleAction = 0x5f415841,   // '_AXA': assistive technology acts on a view
	kMsgAccessibleRefresh = 0x5f415852,  // '_AXR': publish the window's accessible tree
};
}  // namespace bekit
