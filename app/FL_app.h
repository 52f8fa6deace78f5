// The application object: start-up, the command protocol with the window, genre
// discovery and the three actions, and the console trace of platform statuses.
#pragma once

#include <deque>
#include <vector>

#include <Application.h>
#include <EntryRef.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

class AC_window;
class BLooper;
class BMessage;

class FL_app : public BApplication {
public:
	FL_app();
	virtual ~FL_app();

	virtual void MessageReceived(BMessage* message) override;
	virtual void ReadyToRun() override;

	// Track actions; each runs on the application's thread between 'strt' and 'stop'.
	void GetFiles(BMessage* message);
	void Play(BMessage* message);
	void List(BMessage* message);
	void Query(BMessage* message);

	// Genre discovery; exactly one of the two runs, once, in ReadyToRun.
	void SimpleInitQuery();
	void InitQuery();
	bool DoesGenreExist(const char* genre);

	// Writes `label` verbatim, the status's name when it is a well-known one, then its
	// description. Touches no member.
	static void error_check(const char* label, status_t status);

	AC_window* window = nullptr;
	// The genres found at start-up, in the window's order.
	std::vector<BString> genre_list;
	// The files an action found, emptied (and its memory given back) when it ends. A deque:
	// a large genre's refs by the hundred thousand are never moved as it grows.
	std::deque<entry_ref> file_list;

protected:
	// The window shown at start-up, made from the genres found; a test puts its own
	// window in its place and keeps the rest of the start-up.
	virtual AC_window* MakeWindow(const std::vector<BString>& genres);

	// Where 'strt', 'stop' and the 'quit' command go. A messenger, not the pointer: the
	// window may be gone while commands still wait in the queue, and then posting fails
	// cleanly and nothing is called on it.
	void SetWindowLooper(BLooper* looper);

private:
	void PostToWindow(uint32 code);
	void QuitWindow();

	BMessenger fWindowMessenger;
};
