#include "FocusGroup.h"

#include <InterfaceDefs.h>
#include <ScrollBar.h>
#include <View.h>

#include <algorithm>

namespace bekit {

namespace {

bool IsGroup(const BView* view)
{
	return (view->Flags() & B_NAVIGABLE) != 0 && view->ScrollBar(B_VERTICAL) != nullptr;
}

// The part of a scrolled `target` that shows, in window coordinates: what its ancestors let
// show, within the reach of its vertical scroll bar (a scroll view's border is not in it).
BRect Shown(const BView* target)
{
	BRect r = target->ConvertToWindow(target->Bounds());
	for (const BView* v = target->Parent(); v != nullptr; v = v->Parent())
		r = r & v->ConvertToWindow(v->Bounds());
	if (const BScrollBar* bar = target->ScrollBar(B_VERTICAL)) {
		BRect reach = bar->ConvertToWindow(bar->Bounds());
		r.top = std::max(r.top, reach.top);
		r.bottom = std::min(r.bottom, reach.bottom);
	}
	return r;
}

bool Holds(const BView* ancestor, const BView* view)
{
	for (const BView* v = view->Parent(); v != nullptr; v = v->Parent()) {
		if (v == ancestor)
			return true;
	}
	return false;
}

}  // namespace

BView* FocusGroup::Of(const BView* view)
{
	for (BView* v = view != nullptr ? view->Parent() : nullptr; v != nullptr; v = v->Parent()) {
		if (IsGroup(v))
			return v;
	}
	return nullptr;
}

void FocusGroup::ScrollIntoView(BView* view)
{
	for (BView* target = view->Parent(); target != nullptr; target = target->Parent()) {
		BScrollBar* bar = target->ScrollBar(B_VERTICAL);
		if (bar == nullptr)
			continue;
		// Rows tile: each one's bottom edge is the next one's top, so a view reaches from
		// its top for its height, and the part shown for its height and one.
		BRect shown = Shown(target);
		BRect frame = view->ConvertToWindow(view->Bounds());
		float shownEnd = shown.top + shown.Height() + 1, end = frame.top + frame.Height();
		float dy = 0;
		if (frame.top < shown.top || frame.Height() > shown.Height() + 1)
			dy = frame.top - shown.top;
		else if (end > shownEnd)
			dy = end - shownEnd;
		if (dy != 0)
			bar->SetValue(bar->Value() + dy);
		return;
	}
}

std::vector<BView*> FocusGroup::Stops(const std::vector<BView*>& navigable) const
{
	std::vector<BView*> stops;
	std::map<const BView*, size_t> entered;
	for (size_t i = 0; i < navigable.size(); i++) {
		BView* view = navigable[i];
		// A view that holds stops of its own is passed over: Tab goes to what it holds.
		if (i + 1 < navigable.size() && Holds(view, navigable[i + 1]))
			continue;
		BView* group = Of(view);
		if (group == nullptr) {
			stops.push_back(view);
			continue;
		}
		auto at = entered.find(group);
		if (at == entered.end()) {
			entered[group] = stops.size();
			stops.push_back(view);
			continue;
		}
		auto last = fLast.find(group);
		if (last != fLast.end() && last->second == view)
			stops[at->second] = view;
	}
	return stops;
}

BView* FocusGroup::Move(const std::vector<BView*>& navigable, BView* focus, char byte) const
{
	BView* group = Of(focus);
	if (group == nullptr)
		return nullptr;
	std::vector<BView*> members;
	for (BView* view : navigable) {
		if (Of(view) == group)
			members.push_back(view);
	}
	auto it = std::find(members.begin(), members.end(), focus);
	if (it == members.end())
		return nullptr;
	size_t index = size_t(it - members.begin());
	auto top = [&](size_t i) { return members[i]->ConvertToWindow(members[i]->Bounds()).top; };
	float page = Shown(group).Height() + 1;
	switch (byte) {
		case B_UP_ARROW:
		case B_LEFT_ARROW: return members[index > 0 ? index - 1 : 0];
		case B_DOWN_ARROW:
		case B_RIGHT_ARROW: return members[std::min(index + 1, members.size() - 1)];
		case B_HOME: return members.front();
		case B_END: return members.back();
		case B_PAGE_DOWN: {
			// The last member that starts within a page below the focused one.
			size_t to = index;
			while (to + 1 < members.size() && top(to + 1) - top(index) < page)
				to++;
			return members[std::max(to, std::min(index + 1, members.size() - 1))];
		}
		case B_PAGE_UP: {
			size_t to = index;
			while (to > 0 && top(index) - top(to - 1) < page)
				to--;
			return members[std::min(to, index > 0 ? index - 1 : 0)];
		}
		default: return nullptr;
	}
}

void FocusGroup::Focused(BView* view)
{
	if (BView* group = Of(view))
		fLast[group] = view;
}

void FocusGroup::Removed(BView* view)
{
	fLast.erase(view);
	for (auto it = fLast.begin(); it != fLast.end();) {
		if (it->second == view)
			it = fLast.erase(it);
		else
			++it;
	}
}

}  // namespace bekit
