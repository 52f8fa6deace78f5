// FocusGroup: keyboard navigation through a scrolled column of controls. A navigable view
// that a scroll bar scrolls, and that holds navigable controls of its own, is one Tab stop:
// Tab enters it at the member focused there last (else its first), and the arrow keys,
// Home/End and Page Up/Down move the focus among its members. Whatever takes the focus is
// scrolled into view, so the focus mark never sits below the fold.
//
// Threads: owned by its window and used on the window's thread only (or with it locked).
#pragma once

#include <SupportDefs.h>

#include <map>
#include <vector>

class BView;

namespace bekit {

class FocusGroup {
public:
	// The group `view` is a member of, or nullptr.
	static BView* Of(const BView* view);
	// Scrolls the nearest scrolled ancestor of `view` until `view` is within its visible part.
	static void ScrollIntoView(BView* view);

	// `navigable`: the window's focusable views, depth-first. The Tab stops in that order,
	// each group reduced to the member it is entered at.
	std::vector<BView*> Stops(const std::vector<BView*>& navigable) const;
	// An arrow, Home, End, Page Up or Page Down key (`byte`) for the focused `focus`: the
	// member it moves the focus to, or nullptr when the key is not one for a group.
	BView* Move(const std::vector<BView*>& navigable, BView* focus, char byte) const;
	// `view` took the focus: remembered as where its group is entered.
	void Focused(BView* view);
	// `view` is leaving the window.
	void Removed(BView* view);

private:
	std::map<const BView*, BView*> fLast;
};

}  // namespace bekit
