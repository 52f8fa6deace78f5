#include "Handler.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include <Looper.h>
#include <Message.h>

namespace {

// Tokens of live handlers. Tokens are never reused, so a stale token finds nothing.
std::mutex sTokenMutex;
std::unordered_map<int32, BHandler*>& TokenTable()
{
	static auto* table = new std::unordered_map<int32, BHandler*>;
	return *table;
}
std::atomic<int32> sNextToken{1};

}  // namespace

BHandler::BHandler(const char* name)
	: fToken(sNextToken++), fName(name ? name : ""), fHasName(name != nullptr), fLooper(nullptr),
	  fNextHandler(nullptr)
{
	std::lock_guard<std::mutex> guard(sTokenMutex);
	TokenTable()[fToken] = this;
}

BHandler::~BHandler()
{
	// A handler deleted while it still belongs to a looper leaves it first, so the looper
	// keeps no pointer to it. (A looper clears its own link in its destructor.)
	if (fLooper != nullptr && fLooper != this)
		fLooper->RemoveHandler(this);
	std::lock_guard<std::mutex> guard(sTokenMutex);
	TokenTable().erase(fToken);
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != nullptr && fNextHandler != this)
		fNextHandler->MessageReceived(message);
}

void BHandler::SetName(const char* name)
{
	fName = name ? name : "";
	fHasName = name != nullptr;
}

bool BHandler::LockLooper()
{
	BLooper* looper = fLooper;
	if (looper == nullptr || !looper->Lock())
		return false;
	if (fLooper != looper) {
		looper->Unlock();
		return false;
	}
	return true;
}

void BHandler::UnlockLooper()
{
	if (fLooper != nullptr)
		fLooper->Unlock();
}

BHandler* BHandler::bekit_HandlerForToken(int32 token)
{
	std::lock_guard<std::mutex> guard(sTokenMutex);
	auto it = TokenTable().find(token);
	return it == TokenTable().end() ? nullptr : it->second;
}
