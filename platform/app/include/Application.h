// BApplication: the process's one application looper. Its loop runs on the thread that
// calls Run (main's). B_READY_TO_RUN is handled first, so ReadyToRun runs once before any
// other message; Run returns after Quit. SIGINT and SIGTERM post B_QUIT_REQUESTED to it;
// a start-up held up past 3 s after the signal (ReadyToRun not returned, no window shown)
// is ended by the signal.
#pragma once

#include <AppDefs.h>
#include <Looper.h>
#include <Messenger.h>
#include <SupportDefs.h>

#include <string>

namespace bekit {
class DisplayServer;
template <typename T> class Badge;
}  // namespace bekit

class BApplication : public BLooper {
public:
	// A malformed signature is reported on standard error and ends the process (exit 1).
	explicit BApplication(const char* signature);
	// As above, but a malformed signature is answered in `error` (and by InitCheck).
	BApplication(const char* signature, status_t* error);
	virtual ~BApplication();

	virtual thread_id Run() override;
	// Ends the loop after the message being handled; the object stays (Run returns).
	virtual void Quit() override;
	// Asks every window to quit (lock, QuitRequested, Quit); true when all did.
	virtual bool QuitRequested() override;

	virtual void ReadyToRun();
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void AboutRequested();
	virtual void Pulse();

	virtual void MessageReceived(BMessage* message) override;
	virtual void DispatchMessage(BMessage* message, BHandler* handler) override;

	status_t InitCheck() const { return fInitStatus; }
	const char* Signature() const { return fSignature.c_str(); }
	bool IsLaunching() const { return !fReadyToRunCalled; }

	// True for a well-formed signature: "application/" then a subtype of printable
	// characters without '/', spaces or quotes, shorter than B_MIME_TYPE_LENGTH in all.
	static bool bekit_IsValidSignature(const char* signature);

	// Called on the registry's thread when a second start hands its launch over, to bring
	// the application's window forward; installed by the display server.
	static void bekit_SetActivateHandler(void (*handler)(), bekit::Badge<bekit::DisplayServer>);
	// Answers the DESKTOP_STARTUP_ID a program launched now gets ("" for none); installed by
	// the display server, from its backend.
	static void bekit_SetStartupIdSource(std::string (*source)(),
		bekit::Badge<bekit::DisplayServer>);

private:
	void Init(const char* signature, status_t* error);

	std::string fSignature;
	status_t fInitStatus;
	bool fReadyToRunCalled;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
