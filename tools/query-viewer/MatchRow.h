// One match as a row of the query window's list: its cells drawn column by column.
#pragma once

#include <ListItem.h>

#include "SavedQuery.h"

class MatchRow : public BListItem {
public:
	// `match` must outlive the row (the window's query holds it).
	explicit MatchRow(const SavedQuery::Match& match);

	const SavedQuery::Match& Match() const { return fMatch; }

	void DrawItem(BView* owner, BRect frame, bool complete = false) override;

private:
	const SavedQuery::Match& fMatch;
};
