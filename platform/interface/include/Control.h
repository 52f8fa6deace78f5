// BControl: a view with a label, a value and a message it sends when the user acts on it.
#pragma once

#include <Invoker.h>
#include <View.h>

#include <string>

class BMessage;

enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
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

	// As the invoker's, except that no handler and no looper clears the target (B_OK).
	// Default target: the window.
	status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	using BInvoker::SetTarget;

	virtual void AttachedToWindow() override;
	virtual void MakeFocus(bool focus = true) override;

	// A press that is released inside the control clicks it; moving out and back in while
	// the button is held shows the pressed state accordingly.
	virtual void MouseDown(BPoint where) override;
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	virtual void MouseUp(BPoint where) override;

protected:
	virtual BMessenger DefaultTarget() const override;

private:
	// The kit's own controls draw with these.
	friend class BButton;
	friend class BCheckBox;

	virtual bool AcceptsFocus(bekit::Badge<BView>) const override;
	// Colours for enabled and disabled drawing.
	rgb_color TextColor() const;
	void DrawFocusLine(BRect r);
	// True while a press is held and the pointer is inside: draw as pressed.
	bool PressedInside() const { return fTracking && fPressedInside; }
	// What a completed click does; a control that only invokes keeps this.
	virtual void Clicked(bekit::Badge<BControl>);

	std::string fLabel;
	bool fHasLabel;
	int32 fValue;
	bool fEnabled;
	bool fTracking;
	bool fPressedInside;
};
