/*
 * Drives a real AC_window from the test thread while one RecordingApp, running on a thread of its
 * own, collects what the window posts. SetUp points the trace into the test's home and empties the
 * recorder; Open builds and shows the window and waits until it is idle. Tests then act through
 * the locking and clicking helpers and read results from the recorder or the trace. Since the
 * recorder is shared between tests, TearDown drains it again.
 */
#include "WindowFixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include <Application.h>
#include <CheckBox.h>
#include <File.h>
#include <String.h>
#include <UiTest.h>

#include "ConsoleCapture.h"
#include "RecordingApp.h"

namespace {

RecordingApp& App()
{
	// Built on first use and never deleted, because the detached thread keeps running its loop
	// after the fixture is gone.
	static RecordingApp* app = [] {
		RecordingApp* created = new RecordingApp();
		std::thread([created] { created->Run(); }).detach();
		return created;
	}();
	return *app;
}

}  // namespace

void WindowFixture::SetUp()
{
	fTrace = fHome.Root() + "/trace.jsonl";
	setenv("BEKIT_TRACE", fTrace.c_str(), 1);
	bekit::uitest::UseHeadlessDisplay();
	App().Drop();
}

void WindowFixture::TearDown()
{
	if (fWindow != nullptr)
		Close();
	// The destructor's quit request, and anything else, belongs to this test.
	for (int i = 0; i < 100 && App().Pending() == 0; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	App().Drop();
	unsetenv("BEKIT_TRACE");
}

void WindowFixture::WriteSettings(const BMessage& settings) const
{
	BFile file((fHome.Config() + "/Orvanta.Velorin").c_str(),
		B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	ASSERT_EQ(B_OK, file.InitCheck());
	ASSERT_EQ(B_OK, settings.Flatten(&file));
}

AC_window* WindowFixture::Open(const std::vector<std::string>& genres)
{
	App();
	std::vector<BString> list;
	for (const std::string& genre : genres)
		list.push_back(BString(genre.c_str()));
	{
		ConsoleCapture capture;
		fWindow = new AC_window(list);
		fConstruction = capture.Take();
	}
	fWindow->Show();
	Idle();
	return fWindow;
}

void WindowFixture::Close()
{
	// Quit destroys the window together with its lock, so there is no Unlock and the pointer must
	// be cleared.
	if (fWindow->Lock())
		fWindow->Quit();
	fWindow = nullptr;
}

void WindowFixture::Locked(const std::function<void()>& body) const
{
	// A failed assertion returns from this helper only: the body is skipped, but the calling test
	// goes on.
	ASSERT_TRUE(fWindow->Lock());
	body();
	fWindow->Unlock();
}

void WindowFixture::Idle() const
{
	bekit::uitest::WaitIdle(fWindow);
}

BCheckBox* WindowFixture::Box(int32 index) const
{
	return fWindow->genre_boxes.at(size_t(index));
}

void WindowFixture::ClickView(BView* view) const
{
	BPoint middle;
	Locked([&] {
		BRect bounds = view->Bounds();
		middle = view->ConvertToWindow(
			BPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2));
	});
	// Sent after the lock is released, since the window's thread needs it to handle the click.
	bekit::uitest::ClickAt(fWindow, middle);
	Idle();
}

BMessage WindowFixture::NextCommand(int timeoutMs) const
{
	return App().Next(timeoutMs);
}

size_t WindowFixture::PendingCommands() const
{
	return App().Pending();
}

std::vector<std::string> WindowFixture::Trace(const std::string& part) const
{
	std::vector<std::string> lines;
	std::istringstream in(ReadWholeFile(fTrace));
	for (std::string line; std::getline(in, line);) {
		if (line.find(part) != std::string::npos)
			lines.push_back(line);
	}
	return lines;
}

std::string WindowFixture::Dump(const BMessage& message)
{
	ConsoleCapture capture;
	message.PrintToStream();
	return capture.Take();
}
