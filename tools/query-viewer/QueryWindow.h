// One saved query's matches: a line saying what ran (or what went wrong), then the host path
// of every match, one per row; the title carries the count. Double-click or Enter on a row
// opens that file with its preferred application.
#pragma once

#include <Window.h>

#include "SavedQuery.h"

class BListView;
class BStringView;

class QueryWindow : public BWindow {
public:
	enum : uint32 {
		kOpenSelection = bekit_fourcc('o', 'p', 'e', 'n'),
	};

	QueryWindow(BRect frame, const char* path);
	~QueryWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	const SavedQuery& Query() const { return fQuery; }

private:
	void ShowStatus(const std::string& text);

	SavedQuery fQuery;
	BListView* fList;
	BStringView* fStatus;
};
