#include "MatchList.h"

#include <AppDefs.h>
#include <Message.h>
#include <Window.h>

MatchList::MatchList(BRect frame, const char* name)
	: BListView(frame, name, B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS)
{
}

void MatchList::SelectionChanged()
{
	BWindow* window = Window();
	if (window == nullptr)
		return;
	BMessage* current = window->CurrentMessage();
	if (current != nullptr && (current->what == B_MOUSE_DOWN || current->what == B_KEY_DOWN
		|| current->what == B_SELECT_ALL))
		window->PostMessage(kUserSelected);
}
