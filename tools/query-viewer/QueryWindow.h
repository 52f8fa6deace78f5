// One saved query's matches as a window of columns: name, title, artist, album, length
// and folder of every match (the tags read from the files' Audio:* attributes), under a
// header whose titles sort the list when clicked (again: the other way). Below the list a
// status line says what the query asks for (its genres) and how many files matched, or in
// full what went wrong; the title carries the count too. The query stays live: rows come
// and go as files start or stop matching, whoever changed them, and the counts follow.
// Double-click or Enter on a row opens that file with its preferred application. Ctrl+C
// (Alt+C, Ctrl+Insert) copies the selected rows' paths, one per line and escaped as the
// tools print them, to the clipboard; the
// rows the user selects become the desktop's primary selection.
#pragma once

#include <Window.h>

#include "MatchColumns.h"
#include "SavedQuery.h"

class BClipboard;
class BListView;
class BScrollView;
class ColumnHeader;
class StatusView;

class QueryWindow : public BWindow {
public:
	enum : uint32 {
		kOpenSelection = bekit_fourcc('o', 'p', 'e', 'n'),
	};

	QueryWindow(BRect frame, const char* path);
	~QueryWindow() override;

	void MessageReceived(BMessage* message) override;
	void FrameResized(float width, float height) override;
	bool QuitRequested() override;

	const SavedQuery& Query() const { return fQuery; }

private:
	void ShowStatus(const std::string& text);
	// Gives the status line the height its text needs and the list the rest.
	void LayOut();
	void SortBy(match_columns::Column column);
	// A file that started or stopped matching.
	void Update(const BMessage& update);
	// The title's and the status line's count, from the rows shown.
	void ShowCount();
	// The selected rows' paths, one per line, control bytes escaped.
	std::string SelectedPaths() const;
	void Copy(BClipboard* clipboard);

	SavedQuery fQuery;
	ColumnHeader* fHeader;
	BListView* fList;
	BScrollView* fScroll;
	StatusView* fStatus;
	match_columns::Column fSortColumn;
	bool fDescending;
};
