// AtkAccessible: the ATK object that stands for one AccessibleNode: an AtkObject with the
// Action and Component interfaces, and for a table (AccessibleRole::kTable) the Table
// interface too. It keeps the node's values (not its children, which are objects of their
// own) and answers ATK's questions from them; Update() takes a node's new values and tells
// the bridge's listeners what changed.
//
// Threads: the bridge's GLib thread only.
#pragma once

#include <atk/atk.h>

#include <AccessibleNode.h>

#include "AccessibilityBridge.h"

#include <vector>

namespace bekit {

struct AtkAccessible {
	// Where every object's actions go.
	static void SetActionSink(AccessibilityBridge::ActionSink sink);
	// A new object for `node` (with its values, no children yet) under `parent`, in the
	// window whose looper token is `window`. The caller owns the reference.
	static AtkObject* Create(const AccessibleNode& node, AtkObject* parent, int32 window);
	// The process's root object, role application.
	static AtkObject* CreateRoot(const char* name);

	static uint64 Id(AtkObject* object);
	static AccessibleRole Role(AtkObject* object);
	static const std::vector<AtkObject*>& Children(AtkObject* object);
	// Replaces the children (taking over the references given), telling the listeners of
	// each one removed and added.
	static void SetChildren(AtkObject* object, std::vector<AtkObject*> children);
	// Takes `node`'s values (not its children), telling the listeners of every change of
	// name, description and state.
	static void Update(AtkObject* object, const AccessibleNode& node);
};

}  // namespace bekit
