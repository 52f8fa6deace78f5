// BListItem: one row of a BListView.
#pragma once

#include <SupportDefs.h>

#include <Rect.h>

class BView;

class BListItem {
public:
	BListItem();
	virtual ~BListItem();

	bool IsSelected() const { return fSelected; }
	void Select() { fSelected = true; }
	void Deselect() { fSelected = false; }
	void SetEnabled(bool enabled) { fEnabled = enabled; }
	bool IsEnabled() const { return fEnabled; }
	float Height() const { return fHeight; }
	void SetHeight(float height) { fHeight = height; }

	// Draws the row into `owner` within `frame`.
	virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
	virtual void Update(BView* owner);

private:
	bool fSelected;
	bool fEnabled;
	float fHeight;
};
