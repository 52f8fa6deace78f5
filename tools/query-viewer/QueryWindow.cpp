/*
 * Builds the window around one SavedQuery and keeps the rows, the title and the status line in
 * step. The constructor runs the query and copies its matches into MatchRow items; from then on
 * the list, not fQuery.Matches(), holds the current state, which Update and SortBy change.
 * MessageReceived is where header clicks, live updates and list actions come in. Text for the
 * status line goes through ShowStatus, which also calls LayOut because the height it needs may
 * change.
 */
#include "QueryWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <Clipboard.h>
#include <ListView.h>
#include <Message.h>
#include <Roster.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include "ColumnHeader.h"
#include "MatchList.h"
#include "OutputText.h"
#include "MatchRow.h"
#include "QueryDescription.h"
#include "QueryViewerApp.h"
#include "StatusView.h"

namespace {
const float kHeaderHeight = 20;
// The status line never takes more than this many lines; the list keeps the rest.
const size_t kMaxStatusLines = 8;

std::string Leaf(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Count(size_t count)
{
	return std::to_string(count) + (count == 1 ? " file" : " files");
}
}  // namespace

QueryWindow::QueryWindow(BRect frame, const char* path)
	: BWindow(frame, "", B_TITLED_WINDOW, 0), fHeader(nullptr), fList(nullptr), fScroll(nullptr),
	  fStatus(nullptr), fSortColumn(match_columns::kCount), fDescending(false)
{
	// The target must be set before Run, or the queries would not stay open. Updates that come in
	// early wait in the window's queue until its loop runs, when the rows exist.
	fQuery.SetLiveTarget(BMessenger(this));
	bool failed = fQuery.Run(path) != B_OK;
	SetTitle((Leaf(fQuery.Path()) + ": " + (failed ? "cannot run" : Count(fQuery.Matches().size())))
				 .c_str());

	BRect bounds = Bounds();
	BView* background = new BView(bounds, "background", B_FOLLOW_ALL, B_WILL_DRAW);
	background->SetViewColor(216, 216, 216);
	AddChild(background);

	// Header and list share this right edge, short of the scroll bar, so that equal widths give
	// equal column edges.
	float listRight = bounds.right - 1 - B_V_SCROLL_BAR_WIDTH;
	fHeader = new ColumnHeader(BRect(1, 0, listRight, kHeaderHeight - 1), "columns");
	background->AddChild(fHeader);

	fList = new MatchList(BRect(1, kHeaderHeight + 1, listRight, bounds.bottom - 1), "matches");
	for (const SavedQuery::Match& match : fQuery.Matches())
		fList->AddItem(new MatchRow(match));
	fList->SetInvocationMessage(new BMessage(kOpenSelection));
	fScroll = new BScrollView("scroll", fList, B_FOLLOW_ALL, 0, false, true, B_PLAIN_BORDER);
	background->AddChild(fScroll);
	fList->SetTarget(this);

	// Starts without height; ShowStatus below sizes it, which needs fScroll and fStatus in place.
	fStatus = new StatusView(BRect(0, bounds.bottom, bounds.right, bounds.bottom), "status");
	background->AddChild(fStatus);

	for (const std::string& warning : fQuery.Warnings())
		fprintf(stderr, "bekit-query-viewer: %s\n", warning.c_str());
	if (failed) {
		fprintf(stderr, "bekit-query-viewer: %s\n", fQuery.Error().c_str());
		ShowStatus(fQuery.Error());
	} else {
		ShowCount();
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
	// The items are gathered first because MakeEmpty forgets them, and deleted last so that the
	// list holds no freed rows.
	fList->MakeEmpty();
	for (BListItem* item : items)
		delete item;
}

void QueryWindow::ShowStatus(const std::string& text)
{
	fStatus->SetText(text);
	LayOut();
}

void QueryWindow::ShowCount()
{
	size_t count = size_t(fList->CountItems());
	SetTitle((Leaf(fQuery.Path()) + ": " + Count(count)).c_str());
	std::string text = DescribeQuery(fQuery.Predicate()) + " (" + Count(count) + ")";
	for (const std::string& warning : fQuery.Warnings())
		text += ". " + warning;
	ShowStatus(text);
}

void QueryWindow::Update(const BMessage& update)
{
	SavedQuery::Match match;
	bool created = false;
	if (!SavedQuery::MatchFromUpdate(update, &match, &created))
		return;
	int32 at = -1;
	for (int32 i = 0; i < fList->CountItems() && at < 0; i++) {
		if (static_cast<MatchRow*>(fList->ItemAt(i))->Match().path == match.path)
			at = i;
	}
	if (created) {
		// Already listed, by the fetch or an earlier update: a second row would count the file
		// twice.
		if (at >= 0)
			return;
		// In its place under the chosen order, else at the end as a query lists it.
		int32 place = fList->CountItems();
		if (fSortColumn != match_columns::kCount) {
			for (int32 i = 0; i < fList->CountItems(); i++) {
				const SavedQuery::Match& row = static_cast<MatchRow*>(fList->ItemAt(i))->Match();
				// Finds the first row that sorts after the new one: among A and C, B goes to 1.
				// Descending swaps the arguments, so among C and A it goes to 1 as well.
				bool before = fDescending ? match_columns::Before(row, match, fSortColumn)
										  : match_columns::Before(match, row, fSortColumn);
				if (before) {
					place = i;
					break;
				}
			}
		}
		fList->AddItem(new MatchRow(std::move(match)), place);
		if (fList->CurrentSelection() < 0)
			fList->Select(0);
	} else {
		if (at < 0)
			return;
		// Asked before the row is deleted; if the last of five rows goes, index 4 is lowered to 3.
		bool selected = fList->ItemAt(at)->IsSelected();
		delete fList->RemoveItem(at);
		if (selected && fList->CountItems() > 0)
			fList->Select(std::min(at, fList->CountItems() - 1));
	}
	fList->Invalidate();
	ShowCount();
}

void QueryWindow::LayOut()
{
	BRect bounds = Bounds();
	size_t lines =
		std::clamp(fStatus->Lines(bounds.Width() - 12).size(), size_t(1), kMaxStatusLines);
	// With one line of height 14 and a window bottom of 420 the status is 20 high and starts at
	// 401, and the scroll view ends at 400. The lower limit on top leaves the list some room in a
	// low window.
	float height = std::ceil(float(lines) * fStatus->LineHeight() + 6);
	float top = std::max(kHeaderHeight + 40, bounds.bottom - height + 1);
	fStatus->MoveTo(0, top);
	fStatus->ResizeTo(bounds.Width(), bounds.bottom - top);
	BRect scroll = fScroll->Frame();
	fScroll->ResizeTo(scroll.Width(), top - 1 - scroll.top);
	fStatus->Invalidate();
}

void QueryWindow::FrameResized(float width, float height)
{
	BWindow::FrameResized(width, height);
	// A new width may wrap the status text into another number of lines.
	LayOut();
}

void QueryWindow::SortBy(match_columns::Column column)
{
	// Compared before fSortColumn is overwritten: a second click on a column flips the order,
	// another column starts ascending.
	fDescending = column == fSortColumn ? !fDescending : false;
	fSortColumn = column;
	std::vector<MatchRow*> rows;
	std::vector<const MatchRow*> selected;
	for (int32 i = 0; i < fList->CountItems(); i++) {
		rows.push_back(static_cast<MatchRow*>(fList->ItemAt(i)));
		if (rows.back()->IsSelected())
			selected.push_back(rows.back());
	}
	// Descending swaps the arguments instead of negating the result: std::sort needs false for
	// equal rows.
	std::sort(rows.begin(), rows.end(), [this](const MatchRow* a, const MatchRow* b) {
		return fDescending ? match_columns::Before(b->Match(), a->Match(), fSortColumn)
						   : match_columns::Before(a->Match(), b->Match(), fSortColumn);
	});
	// MakeEmpty leaves the items alive, so the pointers in rows and selected stay valid.
	fList->MakeEmpty();
	for (MatchRow* row : rows) {
		// Each row starts deselected, so the selection is rebuilt from the remembered rows; true
		// adds to it instead of replacing it.
		row->Deselect();
		fList->AddItem(row);
		if (std::find(selected.begin(), selected.end(), row) != selected.end())
			fList->Select(fList->CountItems() - 1, true);
	}
	fList->ScrollToSelection();
	fList->Invalidate();
	fHeader->SetSort(fSortColumn, fDescending);
}

void QueryWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case ColumnHeader::kSortBy: {
			int32 column;
			// The value comes from a message and later indexes tables of kCount entries, so kCount
			// itself is refused too.
			if (message->FindInt32("column", &column) == B_OK && column >= 0
				&& column < match_columns::kCount)
				SortBy(match_columns::Column(column));
			break;
		}
		case B_QUERY_UPDATE: Update(*message); break;
		case B_COPY: Copy(be_clipboard); break;
		case B_SELECT_ALL:
			for (int32 i = 0; i < fList->CountItems(); i++)
				fList->Select(i, true);
			break;
		case MatchList::kUserSelected: {
			BClipboard primary("primary");
			Copy(&primary);
			break;
		}
		case kOpenSelection: {
			// Without a selection the index is -1, ItemAt gives null and the cast stays null. With
			// several rows selected the first one opens.
			auto* row = dynamic_cast<MatchRow*>(fList->ItemAt(fList->CurrentSelection()));
			if (row == nullptr)
				break;
			const SavedQuery::Match& match = row->Match();
			status_t status = be_roster->Launch(&match.ref);
			if (status != B_OK) {
				std::string text = "Cannot open " + match.path + ": " + strerror(status);
				fprintf(stderr, "bekit-query-viewer: %s\n", text.c_str());
				ShowStatus(text);
			} else
				ShowStatus("Opened " + match.path);
			break;
		}
		default: BWindow::MessageReceived(message);
	}
}

std::string QueryWindow::SelectedPaths() const
{
	std::string text;
	// CurrentSelection(i) is the i-th selected index, -1 past the last. Newlines go between paths,
	// with none at the end.
	for (int32 i = 0; fList->CurrentSelection(i) >= 0; i++) {
		auto* row = static_cast<MatchRow*>(fList->ItemAt(fList->CurrentSelection(i)));
		// Escaped as the tools print them: no name makes a line of its own.
		text += (i > 0 ? "\n" : "") + OutputText::Escape(row->Match().path);
	}
	return text;
}

void QueryWindow::Copy(BClipboard* clipboard)
{
	std::string text = SelectedPaths();
	// An empty selection leaves the clipboard's content as it was.
	if (text.empty() || !clipboard->Lock())
		return;
	clipboard->Clear();
	clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text.data(), ssize_t(text.size()));
	clipboard->Commit();
	clipboard->Unlock();
}

bool QueryWindow::QuitRequested()
{
	be_app->PostMessage(QueryViewerApp::kWindowClosed);
	return true;
}
