// BStringItem: a list row showing one line of text.
#pragma once

#include <ListItem.h>

#include <string>

class BStringItem : public BListItem {
public:
	explicit BStringItem(const char* text);
	virtual ~BStringItem();

	void SetText(const char* text);
	const char* Text() const { return fText.c_str(); }

	virtual void DrawItem(BView* owner, BRect frame, bool complete = false) override;

private:
	std::string fText;
};
