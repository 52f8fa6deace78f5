#include "MenuItem.h"

#include <Errors.h>
#include <Menu.h>
#include <Message.h>
#include <Window.h>

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	:
	fLabel(label != nullptr ? label : ""),
	fMessage(message),
	fShortcut(shortcut),
	fModifiers(modifiers),
	fMarked(false),
	fEnabled(true),
	fMenu(nullptr),
	fHasTarget(false)
{
}

BMenuItem::~BMenuItem()
{
	delete fMessage;
}

void BMenuItem::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
	if (fMenu != nullptr)
		fMenu->bekit_ItemChanged(this);
}

void BMenuItem::SetMarked(bool marked)
{
	if (marked && fMenu != nullptr && fMenu->IsRadioMode()) {
		for (int32 i = 0; i < fMenu->CountItems(); i++) {
			BMenuItem* other = fMenu->ItemAt(i);
			if (other != this)
				other->fMarked = false;
		}
	}
	fMarked = marked;
	if (fMenu != nullptr)
		fMenu->bekit_ItemChanged(this);
}

void BMenuItem::SetEnabled(bool enabled)
{
	fEnabled = enabled;
	if (fMenu != nullptr)
		fMenu->bekit_ItemChanged(this);
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

void BMenuItem::SetMessage(BMessage* message)
{
	if (message == fMessage)
		return;
	delete fMessage;
	fMessage = message;
}

uint32 BMenuItem::Command() const
{
	return fMessage != nullptr ? fMessage->what : 0;
}

status_t BMenuItem::SetTarget(const BHandler* handler, const BLooper* looper)
{
	status_t result = B_OK;
	fTarget = BMessenger(handler, looper, &result);
	fHasTarget = result == B_OK;
	return result;
}

status_t BMenuItem::SetTarget(BMessenger messenger)
{
	fTarget = messenger;
	fHasTarget = true;
	return B_OK;
}

BMessenger BMenuItem::Messenger() const
{
	if (fHasTarget)
		return fTarget;
	if (fMenu != nullptr) {
		if (BMessenger target = fMenu->bekit_ItemTarget(); target.IsValid())
			return target;
		if (BWindow* window = fMenu->bekit_HoldingWindow())
			return BMessenger(window);
	}
	return BMessenger();
}

status_t BMenuItem::Invoke(BMessage* message)
{
	BMessage* send = message != nullptr ? message : fMessage;
	if (send == nullptr)
		return B_BAD_VALUE;
	BMessenger target = Messenger();
	if (!target.IsValid())
		return B_BAD_PORT_ID;
	return target.SendMessage(send);
}
