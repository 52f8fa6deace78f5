#include "DisplayServer.h"

#include <Application.h>

#include "backends/headless/HeadlessDisplay.h"
#include "backends/sdl/SdlDisplay.h"
#include "Badge.h"
#include "Window.h"

#include <future>
#include <thread>

namespace bekit {

namespace {

// The one place a backend is chosen, on the display thread: SDL decides which of its video
// drivers it can start, and the driver decides the backend.
DisplayBackend* OpenBackend()
{
	std::string driver = SdlDisplay::StartVideo();
	if (driver.empty())
		return nullptr;
	if (HeadlessDisplay::Runs(driver))
		return new HeadlessDisplay(driver);
	return new SdlDisplay(driver);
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

DisplayServer::DisplayServer()
	:
	fBackend(nullptr)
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

bool DisplayServer::Snapshot(int32 host, std::vector<uint32>* pixels, int32* width, int32* height)
{
	return fBackend != nullptr && fBackend->Snapshot(host, pixels, width, height);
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

}  // namespace bekit
