// The application object: start-up, the command protocol with the window, genre
// discovery and the three actions, and the console trace of platform statuses.
#pragma once

#include <Application.h>
#include <Messenger.h>
#include <SupportDefs.h>

class AC_window;
class BList;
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

	AC_window* window;
	BList* genre_list;   // of BString*
	BList* file_list;    // of entry_ref*

protected:
	// Where 'strt', 'stop' and the 'quit' command go. A messenger, not the pointer: the
	// window may be gone while commands still wait in the queue, and then posting fails
	// cleanly and nothing is called on it.
	void SetWindowLooper(BLooper* looper);

private:
	void PostToWindow(uint32 code);
	void QuitWindow();

	BMessenger fWindowMessenger;
};
