#include "QueryWindow.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <Application.h>
#include <ListView.h>
#include <Message.h>
#include <Roster.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringItem.h>
#include <StringView.h>

#include "QueryViewerApp.h"

namespace {
const float kStatusHeight = 24;

std::string Leaf(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WindowTitle(const SavedQuery& query, bool failed)
{
	std::string leaf = Leaf(query.Path());
	if (failed)
		return leaf + ": cannot run";
	size_t count = query.Matches().size();
	return leaf + ": " + std::to_string(count) + (count == 1 ? " file" : " files");
}
}  // namespace

QueryWindow::QueryWindow(BRect frame, const char* path)
	: BWindow(frame, "", B_TITLED_WINDOW, 0), fList(nullptr), fStatus(nullptr)
{
	bool failed = fQuery.Run(path) != B_OK;
	SetTitle(WindowTitle(fQuery, failed).c_str());

	BRect bounds = Bounds();
	BView* background = new BView(bounds, "background", B_FOLLOW_ALL, B_WILL_DRAW);
	background->SetViewColor(216, 216, 216);
	AddChild(background);

	fStatus = new BStringView(BRect(6, 2, bounds.right - 6, kStatusHeight - 2), "status", "",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
	background->AddChild(fStatus);

	BRect listFrame(1, kStatusHeight + 1, bounds.right - 1 - B_V_SCROLL_BAR_WIDTH, bounds.bottom - 1);
	fList = new BListView(listFrame, "matches", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL,
		B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
	for (const SavedQuery::Match& match : fQuery.Matches())
		fList->AddItem(new BStringItem(match.path.c_str()));
	fList->SetInvocationMessage(new BMessage(kOpenSelection));
	background->AddChild(new BScrollView("scroll", fList, B_FOLLOW_ALL, 0, false, true, B_PLAIN_BORDER));
	fList->SetTarget(this);

	for (const std::string& warning : fQuery.Warnings())
		fprintf(stderr, "bekit-query-viewer: %s\n", warning.c_str());
	if (failed) {
		fprintf(stderr, "bekit-query-viewer: %s\n", fQuery.Error().c_str());
		ShowStatus(fQuery.Error());
	} else if (!fQuery.Warnings().empty()) {
		ShowStatus(fQuery.Warnings().front());
	} else {
		ShowStatus("Query: " + fQuery.Predicate());
		if (fList->CountItems() > 0)
			fList->Select(0);
		fList->MakeFocus(true);
	}
}

QueryWindow::~QueryWindow()
{
	// The scroll view deletes the list before its scroll bar, and the bar's destructor still
	// talks to its target: part them first.
	if (BScrollBar* bar = fList->ScrollBar(B_VERTICAL))
		bar->SetTarget(nullptr);
	// A list view does not own its items.
	std::vector<BListItem*> items;
	for (int32 i = 0; i < fList->CountItems(); i++)
		items.push_back(fList->ItemAt(i));
	fList->MakeEmpty();
	for (BListItem* item : items)
		delete item;
}

void QueryWindow::ShowStatus(const std::string& text)
{
	fStatus->SetText(text.c_str());
}

void QueryWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kOpenSelection: {
			int32 index = fList->CurrentSelection();
			if (index < 0 || static_cast<size_t>(index) >= fQuery.Matches().size())
				break;
			const SavedQuery::Match& match = fQuery.Matches()[static_cast<size_t>(index)];
			status_t status = be_roster->Launch(&match.ref);
			if (status != B_OK) {
				std::string text = "Cannot open " + match.path + ": " + strerror(status);
				fprintf(stderr, "bekit-query-viewer: %s\n", text.c_str());
				ShowStatus(text);
			} else
				ShowStatus("Opened " + match.path);
			break;
		}
		default:
			BWindow::MessageReceived(message);
	}
}

bool QueryWindow::QuitRequested()
{
	be_app->PostMessage(QueryViewerApp::kWindowClosed);
	return true;
}
