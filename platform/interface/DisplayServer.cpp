#include "DisplayServer.h"

#include <Application.h>

#include "backends/headless/HeadlessDisplay.h"
#include "backends/sdl/SdlDisplay.h"
#include "Badge.h"
#include "BeepHandler.h"
#include "Window.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace bekit {

namespace {

// The backends, in the order they are tried. `asked` answers whether a value of
// SDL_VIDEODRIVER names the backend; `open` starts it on the calling thread (the display
// thread), nullptr when it cannot start here, with the reason in `why` ("" when it simply
// does not apply, as the desktop without one).
struct BackendEntry {
	const char* name;
	bool (*asked)(const std::string& driver);
	DisplayBackend* (*open)(std::string* why);
};

const BackendEntry kBackends[] = {
	// Every SDL video driver but its headless ones; SDL decides whether it can start it.
	{"desktop", [](const std::string& driver) { return !HeadlessDisplay::Runs(driver); },
		SdlDisplay::Open},
	{"headless", HeadlessDisplay::Runs, [](std::string*) { return HeadlessDisplay::Open(); }},
};

// The one place a backend is chosen: the one SDL_VIDEODRIVER names, else the first that
// starts; when the chosen one cannot start, the next in the table.
DisplayBackend* OpenBackend()
{
	const char* requested = std::getenv("SDL_VIDEODRIVER");
	std::string driver = requested != nullptr ? requested : "";
	size_t first = 0;
	for (size_t i = 0; !driver.empty() && i < std::size(kBackends); i++) {
		if (kBackends[i].asked(driver)) {
			first = i;
			break;
		}
	}
	std::string why;
	for (size_t i = first; i < std::size(kBackends); i++) {
		if (!why.empty()) {
			std::fprintf(stderr, "bekit: no display (%s); using the %s one\n", why.c_str(),
				kBackends[i].name);
		}
		why.clear();
		if (DisplayBackend* backend = kBackends[i].open(&why))
			return backend;
	}
	std::fprintf(stderr, "bekit: cannot start the display: %s\n", why.c_str());
	return nullptr;
}

}  // namespace

// This runs on the registry's listener thread: the application looper is never locked here,
// since its thread may be busy with a long command.
void DisplayServer::ActivateFirstWindow()
{
	int32 application = be_app != nullptr ? be_app->bekit_Id() : -1;
	for (int32 id : BLooper::bekit_Loopers()) {
		if (id == application)
			continue;
		BLooper* looper = BLooper::bekit_LockLooper(id);
		if (looper == nullptr)
			continue;
		bool window = looper->bekit_IsWindow();
		if (window)
			static_cast<BWindow*>(looper)->Activate(true);
		looper->Unlock();
		if (window)
			return;
	}
}

DisplayServer& DisplayServer::Get()
{
	static DisplayServer* sServer = new DisplayServer();
	return *sServer;
}

DisplayServer::DisplayServer() : fBackend(nullptr)
{
	std::promise<DisplayBackend*> ready;
	auto future = ready.get_future();
	std::thread([&ready]() {
		DisplayBackend* backend = OpenBackend();
		ready.set_value(backend);
		if (backend != nullptr)
			backend->Run();
	}).detach();
	fBackend = future.get();
	BApplication::bekit_SetActivateHandler(ActivateFirstWindow, {});
	if (fBackend == nullptr)
		return;
	// What the other kits need of the desktop, answered by the backend.
	SetBeepHandler([] { Get().fBackend->Bell(); }, {});
	BApplication::bekit_SetStartupIdSource([] { return Get().fBackend->StartupId(); }, {});
}

int32 DisplayServer::CreateHost(const HostOptions& options, const BMessenger& target)
{
	return fBackend != nullptr ? fBackend->CreateHost(options, target) : 0;
}

void DisplayServer::DestroyHost(int32 host)
{
	if (fBackend != nullptr)
		fBackend->DestroyHost(host);
}

void DisplayServer::ShowHost(int32 host, bool show)
{
	if (fBackend != nullptr)
		fBackend->ShowHost(host, show);
}

void DisplayServer::SetTitle(int32 host, const char* title)
{
	if (fBackend != nullptr)
		fBackend->SetTitle(host, title != nullptr ? title : "");
}

void DisplayServer::MoveHost(int32 host, int32 x, int32 y)
{
	if (fBackend != nullptr)
		fBackend->MoveHost(host, x, y);
}

void DisplayServer::ResizeHost(int32 host, int32 width, int32 height)
{
	if (fBackend != nullptr)
		fBackend->ResizeHost(host, width, height);
}

void DisplayServer::SetSizeLimits(int32 host, int32 minWidth, int32 maxWidth, int32 minHeight,
	int32 maxHeight)
{
	if (fBackend != nullptr)
		fBackend->SetSizeLimits(host, minWidth, maxWidth, minHeight, maxHeight);
}

void DisplayServer::Activate(int32 host)
{
	if (fBackend != nullptr)
		fBackend->Activate(host);
}

void DisplayServer::Present(int32 host, const Canvas& canvas, const PixelRect& damage)
{
	if (fBackend != nullptr)
		fBackend->Present(host, canvas, damage);
}

// Without a display, the screen of the smallest desktop a window is laid out for.
BRect DisplayServer::ScreenFrame()
{
	return fBackend != nullptr ? fBackend->ScreenFrame() : BRect(0, 0, 1023, 767);
}

BRect DisplayServer::UsableFrame()
{
	return fBackend != nullptr ? fBackend->UsableFrame() : BRect(0, 0, 1023, 767);
}

bool DisplayServer::FrontHostFrame(BRect* frame)
{
	return fBackend != nullptr && fBackend->FrontHostFrame(frame);
}

void DisplayServer::Sync()
{
	if (fBackend != nullptr)
		fBackend->Sync();
}

void DisplayServer::SetClipboardText(const std::string& text, bool primary)
{
	if (fBackend != nullptr)
		fBackend->SetClipboardText(text, primary);
}

std::string DisplayServer::ClipboardText(bool primary)
{
	return fBackend != nullptr ? fBackend->ClipboardText(primary) : std::string();
}

#ifdef BEKIT_TEST_HOOKS
bool DisplayServer::Snapshot(int32 host, testhook::Frame* frame)
{
	return fBackend != nullptr && fBackend->Snapshot(host, frame);
}

void DisplayServer::Inject(int32 host, const testhook::Input& input)
{
	if (fBackend != nullptr)
		fBackend->Inject(host, input);
}
#endif

}  // namespace bekit
