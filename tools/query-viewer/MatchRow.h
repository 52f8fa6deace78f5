// One match as a row of the query window's list: its cells drawn column by column.
#pragma once

#include <ListItem.h>

#include "SavedQuery.h"

class MatchRow : public BListItem {
public:
	explicit MatchRow(SavedQuery::Match match);

	const SavedQuery::Match& Match() const { return fMatch; }

	void DrawItem(BView* owner, BRect frame, bool complete = false) override;

private:
	SavedQuery::Match fMatch;
};
