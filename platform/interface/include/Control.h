// BControl: a view with a label, a value and a message it sends when the user acts on it.
#pragma once

#include <Messenger.h>
#include <View.h>

#include <string>

class BMessage;

enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

class BControl : public BView {
public:
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags);
	// Deletes the message.
	virtual ~BControl();

	virtual void SetValue(int32 value);
	int32 Value() const { return fValue; }
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }
	virtual void SetLabel(const char* label);
	const char* Label() const { return fHasLabel ? fLabel.c_str() : nullptr; }

	// Takes ownership of `message`.
	void SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage; }
	uint32 Command() const;
	// The target: a handler (its looper when `looper` is given alone). Default: the window.
	status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	status_t SetTarget(BMessenger messenger);
	BMessenger Messenger() const;
	// Posts a copy of `message` (default: the control's own) to the target, unchanged.
	virtual status_t Invoke(BMessage* message = nullptr);

	virtual void AttachedToWindow() override;
	virtual void MakeFocus(bool focus = true) override;
	virtual bool bekit_AcceptsFocus() const override { return fEnabled; }

	// A press that is released inside the control clicks it; moving out and back in while
	// the button is held shows the pressed state accordingly.
	virtual void MouseDown(BPoint where) override;
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	virtual void MouseUp(BPoint where) override;

protected:
	// Colours for enabled and disabled drawing.
	rgb_color bekit_TextColor() const;
	void bekit_DrawFocusLine(BRect r);
	// True while a press is held and the pointer is inside: draw as pressed.
	bool bekit_PressedInside() const { return fTracking && fPressedInside; }
	// What a completed click does; a control that only invokes keeps this.
	virtual void bekit_Clicked() { Invoke(); }

private:
	std::string fLabel;
	bool fHasLabel;
	int32 fValue;
	bool fEnabled;
	bool fTracking;
	bool fPressedInside;
	BMessage* fMessage;
	BMessenger fTarget;
	bool fHasTarget;
};
