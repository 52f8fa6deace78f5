#include "Application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <Errors.h>
#include <Message.h>

#include "Badge.h"
#include "QuitSignalWatcher.h"

#include <csignal>

#include "launch/ProgramLauncher.h"
#include "registry/AppRegistry.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

std::unique_ptr<bekit::QuitSignalWatcher> sSignalWatcher;

}  // namespace

void BApplication::bekit_SetActivateHandler(void (*handler)(), bekit::Badge<bekit::DisplayServer>)
{
	bekit::AppRegistry::SetActivateHandler(handler);
}

void BApplication::bekit_SetStartupIdSource(std::string (*source)(),
	bekit::Badge<bekit::DisplayServer>)
{
	bekit::ProgramLauncher::SetStartupIdSource(source);
}

bool BApplication::bekit_IsValidSignature(const char* signature)
{
	static const char kPrefix[] = "application/";
	const size_t prefixLength = sizeof kPrefix - 1;
	if (signature == nullptr)
		return false;
	size_t length = std::strlen(signature);
	if (length <= prefixLength || length >= B_MIME_TYPE_LENGTH)
		return false;
	for (size_t i = 0; i < prefixLength; i++) {
		char c = signature[i];
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
		if (c != kPrefix[i])
			return false;
	}
	// The subtype is a MIME token: printable ASCII without spaces or separators.
	for (size_t i = prefixLength; i < length; i++) {
		unsigned char c = static_cast<unsigned char>(signature[i]);
		if (c <= 0x20 || c >= 0x7f || std::strchr("()<>@,;:\\\"/[]?=", c) != nullptr)
			return false;
	}
	return true;
}

BApplication::BApplication(const char* signature)
	: BLooper(signature), fInitStatus(B_NO_INIT), fReadyToRunCalled(false)
{
	Init(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper(signature), fInitStatus(B_NO_INIT), fReadyToRunCalled(false)
{
	Init(signature, error);
}

void BApplication::Init(const char* signature, status_t* error)
{
	if (!bekit_IsValidSignature(signature)) {
		fInitStatus = B_BAD_VALUE;
		if (error == nullptr) {
			std::fprintf(stderr,
				"bekit: \"%s\" is not a valid application signature; expected "
				"\"application/NAME\" (printable, no spaces, shorter than %d bytes)\n",
				signature ? signature : "(null)", B_MIME_TYPE_LENGTH);
			std::exit(1);
		}
		*error = fInitStatus;
		return;
	}
	fSignature = signature;
	be_app = this;
	be_app_messenger = BMessenger(this);

	// The application's identity beyond its signature: the executable's resources, and
	// registration with the per-user application registry (which also lets messengers
	// reach other programs). A second start of a single-launch application has handed
	// its launch to the running one and ends here.
	std::string why;
	status_t status = bekit::AppRegistry::StartApplication(this, signature, &why);
	if (status == B_ALREADY_RUNNING && error == nullptr)
		std::exit(0);
	if (status != B_OK && status != B_ALREADY_RUNNING && error == nullptr) {
		std::fprintf(stderr, "bekit: %s\n", why.c_str());
		std::exit(1);
	}
	fInitStatus = status;
	if (error != nullptr)
		*error = fInitStatus;
}

BApplication::~BApplication()
{
	if (be_app == this) {
		bekit::AppRegistry::Unregister();
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

thread_id BApplication::Run()
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	bekit_AdoptCallingThread();
	sSignalWatcher = std::make_unique<bekit::QuitSignalWatcher>();
	sSignalWatcher->Start(be_app_messenger);
	// A write past the file-size limit fails with a status instead of ending the program,
	// so a half-written file can be cleaned up and the old one kept.
	signal(SIGXFSZ, SIG_IGN);

	// B_READY_TO_RUN goes ahead of whatever was posted before Run.
	if (Lock()) {
		BMessage ready(B_READY_TO_RUN);
		DispatchMessage(&ready, this);
		Unlock();
	}
	bekit::QuitSignalWatcher::Started();
	if (!bekit_LoopEnding())
		bekit_RunLoopHere();

	sSignalWatcher.reset();
	// Windows still open when the application ends go with it.
	for (int32 id : bekit_Loopers()) {
		BLooper* looper = BLooper::bekit_LockLooper(id);
		if (looper == nullptr)
			continue;
		if (looper != this && looper->bekit_IsWindow())
			looper->Quit();
		else
			looper->Unlock();
	}
	return Thread();
}

void BApplication::Quit()
{
	// Unlike other loopers the application object outlives its loop: Run returns.
	bekit_EndLoop();
}

bool BApplication::QuitRequested()
{
	for (int32 id : bekit_Loopers()) {
		if (id == bekit_Id())
			continue;
		BLooper* looper = BLooper::bekit_LockLooper(id);
		if (looper == nullptr)
			continue;
		if (!looper->bekit_IsWindow()) {
			looper->Unlock();
			continue;
		}
		if (!looper->QuitRequested()) {
			looper->Unlock();
			return false;
		}
		looper->Quit();
	}
	return true;
}

void BApplication::ReadyToRun()
{}

void BApplication::ArgvReceived(int32, char**)
{}

void BApplication::RefsReceived(BMessage*)
{}

void BApplication::AboutRequested()
{}

void BApplication::Pulse()
{}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == nullptr || handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_READY_TO_RUN:
			if (!fReadyToRunCalled) {
				fReadyToRunCalled = true;
				ReadyToRun();
			}
			break;
		case B_ARGV_RECEIVED: {
			int32 argc = 0;
			if (message->FindInt32("argc", &argc) != B_OK || argc <= 0)
				break;
			std::vector<char*> argv;
			const char* arg;
			for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; i++)
				argv.push_back(const_cast<char*>(arg));
			argv.push_back(nullptr);
			ArgvReceived(int32(argv.size() - 1), argv.data());
			break;
		}
		case B_REFS_RECEIVED: RefsReceived(message); break;
		case B_ABOUT_REQUESTED: AboutRequested(); break;
		case B_PULSE: Pulse(); break;
		default: BLooper::DispatchMessage(message, handler); break;
	}
}
