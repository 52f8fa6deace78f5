// BListView: rows of items with a selection; a double click or Enter invokes it. Inside a
// scroll view it keeps its scroll bar's range in line with its rows.
#pragma once

#include <Messenger.h>
#include <View.h>

#include <vector>

class BListItem;
class BMessage;

enum list_view_type {
	B_SINGLE_SELECTION_LIST = 0,
	B_MULTIPLE_SELECTION_LIST = 1,
};

class BListView : public BView {
public:
	BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
	// The items are not deleted: they belong to whoever added them.
	virtual ~BListView();

	bool AddItem(BListItem* item);
	bool AddItem(BListItem* item, int32 index);
	BListItem* RemoveItem(int32 index);
	bool RemoveItem(BListItem* item);
	BListItem* ItemAt(int32 index) const;
	int32 CountItems() const { return int32(fItems.size()); }
	bool IsEmpty() const { return fItems.empty(); }
	void MakeEmpty();
	int32 IndexOf(BListItem* item) const;
	int32 IndexOf(BPoint where) const;
	BRect ItemFrame(int32 index) const;

	void Select(int32 index, bool extend = false);
	void DeselectAll();
	bool IsItemSelected(int32 index) const;
	// The `index`-th selected row, or -1.
	int32 CurrentSelection(int32 index = 0) const;
	void ScrollToSelection();

	// Takes ownership of the messages.
	void SetInvocationMessage(BMessage* message);
	BMessage* InvocationMessage() const { return fInvocation; }
	void SetSelectionMessage(BMessage* message);
	BMessage* SelectionMessage() const { return fSelection; }
	status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	// Posts a copy of the invocation message with the selected "index" added.
	virtual status_t Invoke(BMessage* message = nullptr);
	virtual void SelectionChanged();

	virtual void Draw(BRect updateRect) override;
	virtual void MouseDown(BPoint where) override;
	virtual void KeyDown(const char* bytes, int32 numBytes) override;
	virtual void FrameResized(float width, float height) override;
	virtual void AttachedToWindow() override;

private:
	void UpdateScrollBar();
	void Send(BMessage* message);

	std::vector<BListItem*> fItems;
	list_view_type fType;
	BMessage* fInvocation;
	BMessage* fSelection;
	BMessenger fTarget;
	bool fHasTarget;
	int32 fAnchor;
};
