/*
 * Opens a window per path and keeps the application running while fWindows, the number of open
 * windows, is above zero. OpenWindow raises the count and kWindowClosed, posted by a closing
 * window, lowers it; both startup and a close ask to quit at zero.
 */
#include "QueryViewerApp.h"

#include <Entry.h>
#include <Message.h>
#include <Path.h>

#include "QueryWindow.h"

const char* const kQueryViewerSignature = "application/x-vnd.bekit-query-viewer";

QueryViewerApp::QueryViewerApp(std::vector<std::string> files)
	: BApplication(kQueryViewerSignature), fFiles(std::move(files)), fWindows(0)
{}

void QueryViewerApp::OpenWindow(const std::string& path)
{
	// Each new window a little below and right of the last, so none hides another.
	float offset = 24.0f * static_cast<float>(fWindows % 8);
	// The offset repeats after eight: with 8 windows open the next starts at 80 again.
	BRect frame(80 + offset, 80 + offset, 80 + offset + 780, 80 + offset + 420);
	QueryWindow* window = new QueryWindow(frame, path.c_str());
	fWindows++;
	window->Show();
}

void QueryViewerApp::ReadyToRun()
{
	for (const std::string& path : fFiles)
		OpenWindow(path);
	fFiles.clear();
	// Covers a start without files; windows that RefsReceived already opened count too.
	if (fWindows == 0)
		PostMessage(B_QUIT_REQUESTED);
}

void QueryViewerApp::RefsReceived(BMessage* message)
{
	entry_ref ref;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
		BEntry entry(&ref);
		BPath path;
		if (entry.GetPath(&path) == B_OK)
			OpenWindow(path.Path());
	}
}

void QueryViewerApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kWindowClosed:
			if (--fWindows <= 0)
				PostMessage(B_QUIT_REQUESTED);
			break;
		default: BApplication::MessageReceived(message);
	}
}
