/*
 * Turns test calls into Input records and injects them into the display server for a given host.
 * Pointer, wheel and resize events share Put, which carries their two numbers in x and y, while
 * key events fill in other fields themselves. No function here calls Sync, so a caller that needs
 * it must do so afterwards.
 */
#include "TestInput.h"

#include <InterfaceDefs.h>

#include "DisplayServer.h"

namespace bekit::uitest {

namespace {

void Put(int32 host, testhook::Input::Kind kind, int32 x, int32 y)
{
	testhook::Input input;
	input.kind = kind;
	input.x = x;
	input.y = y;
	DisplayServer::Get().Inject(host, input);
}

}  // namespace

void InjectMouseButton(int32 host, int32 x, int32 y, bool down)
{
	Put(host, down ? testhook::Input::kMouseDown : testhook::Input::kMouseUp, x, y);
}

void InjectMouseMove(int32 host, int32 x, int32 y)
{
	Put(host, testhook::Input::kMouseMove, x, y);
}

void InjectWheel(int32 host, int32 notchesDown)
{
	// The notch count travels in y: two notches away from the user give y = -2.
	Put(host, testhook::Input::kWheel, 0, notchesDown);
}

void InjectKey(int32 host, int32 key, uint32 modifiers)
{
	testhook::Input input;
	input.kind = testhook::Input::kKey;
	input.key = key;
	input.modifiers = modifiers;
	DisplayServer::Get().Inject(host, input);
}

void InjectFunctionKey(int32 host, int32 rawKey, uint32 modifiers)
{
	testhook::Input input;
	input.kind = testhook::Input::kKey;
	// The key byte is the same for each function key; rawKey tells them apart.
	input.key = B_FUNCTION_KEY;
	input.rawKey = rawKey;
	input.modifiers = modifiers;
	DisplayServer::Get().Inject(host, input);
}

void InjectResize(int32 host, int32 width, int32 height)
{
	Put(host, testhook::Input::kResize, width, height);
}

}  // namespace bekit::uitest
