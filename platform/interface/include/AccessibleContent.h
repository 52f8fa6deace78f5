// AccessibleContent: a view that tells assistive technology more than the kit can see in it
// (a list drawn as a table, a custom status line) implements this beside BView. The kit has
// already filled in the view's id, frame and focus states; the view sets the rest.
//
// Threads: called on the window's thread while a snapshot is taken.
#pragma once

namespace bekit {

struct AccessibleNode;

class AccessibleContent {
public:
	// Sets role, name, states, actions and children of `node`; role kNone leaves the view
	// and its children out.
	virtual void DescribeAccessible(AccessibleNode& node) const = 0;

protected:
	~AccessibleContent() = default;
};

}  // namespace bekit
