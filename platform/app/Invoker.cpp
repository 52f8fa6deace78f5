/*
 * Pairs an owned message with a target and sends it on Invoke. Without a target set, Messenger
 * falls back to DefaultTarget.
 */
#include "Invoker.h"

#include <Errors.h>
#include <Message.h>

BInvoker::BInvoker(BMessage* message) : fMessage(message), fHasTarget(false)
{}

BInvoker::~BInvoker()
{
	delete fMessage;
}

void BInvoker::SetMessage(BMessage* message)
{
	// Setting the same message again must not delete it.
	if (message == fMessage)
		return;
	delete fMessage;
	fMessage = message;
}

uint32 BInvoker::Command() const
{
	return fMessage != nullptr ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
	status_t result = B_OK;
	fTarget = BMessenger(handler, looper, &result);
	// A failed SetTarget also drops the earlier target, so Messenger uses the default.
	fHasTarget = result == B_OK;
	return result;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
	fTarget = messenger;
	fHasTarget = true;
	return B_OK;
}

void BInvoker::ClearTarget()
{
	fTarget = BMessenger();
	fHasTarget = false;
}

BMessenger BInvoker::Messenger() const
{
	return fHasTarget ? fTarget : DefaultTarget();
}

status_t BInvoker::Invoke(BMessage* message)
{
	// A message passed in replaces fMessage for this call alone and is not deleted here.
	BMessage* send = message != nullptr ? message : fMessage;
	if (send == nullptr)
		return B_BAD_VALUE;
	BMessenger target = Messenger();
	if (!target.IsValid())
		return B_BAD_PORT_ID;
	return target.SendMessage(send);
}
