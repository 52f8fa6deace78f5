// BMenuItem: one choice of a menu: a label, a message, an optional shortcut, a mark.
#pragma once

#include <Messenger.h>
#include <SupportDefs.h>

#include <string>

class BHandler;
class BLooper;
class BMenu;
class BMessage;

class BMenuItem {
public:
	// Takes ownership of `message`.
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	virtual ~BMenuItem();

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.c_str(); }
	// In a radio-mode menu marking an item unmarks the others.
	virtual void SetMarked(bool marked);
	bool IsMarked() const { return fMarked; }
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }
	char Shortcut(uint32* modifiers = nullptr) const;
	void SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage; }
	uint32 Command() const;
	BMenu* Menu() const { return fMenu; }

	status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	status_t SetTarget(BMessenger messenger);
	// The explicit target, else the window that holds the menu.
	BMessenger Messenger() const;
	// Posts a copy of the message, unchanged, to the target.
	virtual status_t Invoke(BMessage* message = nullptr);

	// bekit: set by the menu that holds the item.
	void bekit_SetMenu(BMenu* menu) { fMenu = menu; }

	BMenuItem(const BMenuItem&) = delete;
	BMenuItem& operator=(const BMenuItem&) = delete;

private:
	std::string fLabel;
	BMessage* fMessage;
	char fShortcut;
	uint32 fModifiers;
	bool fMarked;
	bool fEnabled;
	BMenu* fMenu;
	BMessenger fTarget;
	bool fHasTarget;
};
