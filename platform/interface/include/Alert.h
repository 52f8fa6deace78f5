// BAlert: a modal window with a text, an icon of its type and one to three buttons.
// Go() blocks the calling thread (an application or a window thread) until a button is
// pressed, answers its index and disposes of the alert. A quit request (B_QUIT_REQUESTED,
// or the scripted 'quit') that reaches the application while Go blocks its thread ends
// the alert as cancelled: Go answers the button that Escape presses (SetShortcut(i,
// B_ESCAPE)), the only button of a one-button alert, else -1; the request is handled
// after the caller returns.
#pragma once

#include <Window.h>

#include <memory>
#include <string>
#include <vector>

class BButton;

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
		const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
		alert_type type = B_INFO_ALERT);
	virtual ~BAlert();

	int32 Go();
	BButton* ButtonAt(int32 index) const;
	int32 CountButtons() const { return int32(fButtons.size()); }
	// A key that presses button `index` (B_ESCAPE for a cancel button, say).
	void SetShortcut(int32 index, char key);
	char Shortcut(int32 index) const;
	const char* Text() const { return fText.c_str(); }
	alert_type Type() const { return fAlertType; }

	virtual void MessageReceived(BMessage* message) override;
	virtual void DispatchMessage(BMessage* message, BHandler* handler) override;
	virtual bool QuitRequested() override;

private:
	struct Reply;

	void Answer(int32 index);
	// The answer of a cancelled alert.
	int32 CancelIndex() const;

	std::string fText;
	alert_type fAlertType;
	std::vector<BButton*> fButtons;
	std::vector<std::string> fLabels;
	std::vector<char> fShortcuts;
	std::shared_ptr<Reply> fAnswer;
};
