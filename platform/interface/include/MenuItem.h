// BMenuItem: one choice of a menu: a label, a message, an optional shortcut, a mark.
#pragma once

#include <Invoker.h>
#include <SupportDefs.h>

#include <string>

class BHandler;
class BLooper;
class BMenu;
class BMessage;

namespace bekit {
template <typename T> class Badge;
}

class BMenuItem : public BInvoker {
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
	BMenu* Menu() const { return fMenu; }

	// Set by the menu that holds the item.
	void SetMenu(BMenu* menu, bekit::Badge<BMenu>);

	BMenuItem(const BMenuItem&) = delete;
	BMenuItem& operator=(const BMenuItem&) = delete;

protected:
	// The window that holds the menu.
	virtual BMessenger DefaultTarget() const override;

private:
	std::string fLabel;
	char fShortcut;
	uint32 fModifiers;
	bool fMarked;
	bool fEnabled;
	BMenu* fMenu;
};
