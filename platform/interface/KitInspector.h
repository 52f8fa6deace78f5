// KitInspector: read-only looks at the interface kit's state for test support and the sample
// programs that drive the kit: a window's host on the display, the pop-up it shows, where a
// menu's items lie, a scroll bar's thumb. The classes it reads name it as a friend; it is
// inline and in a private header, so programs neither see it nor carry it.
//
// Threads: as the state it reads: lock the window first (or be on its thread).
#pragma once

#include <Menu.h>
#include <MenuField.h>
#include <ScrollBar.h>
#include <View.h>
#include <Window.h>

#include "DisplayServer.h"
#include "PopupContent.h"
#include "PopupHost.h"

#ifdef BEKIT_TEST_HOOKS
#include "PngWriter.h"
#endif

namespace bekit {

struct KitInspector {
	// The display server's id for the window's host; 0 before it is shown.
	static int32 Host(const BWindow* window) { return window->fHost; }
	// The view the window shows as a pop-up (an open menu), or nullptr.
	static BView* OpenedPopup(const BWindow* window)
	{
		PopupContent* content = window->fPopup->Content();
		return content != nullptr ? content->View() : nullptr;
	}
	// The open pop-up's top-left corner on screen.
	static BPoint PopupScreenOrigin(const BWindow* window)
	{
		return window->fPopup->ScreenOrigin();
	}
#ifdef BEKIT_TEST_HOOKS
	// Writes what the window last presented as a PNG.
	static status_t Screenshot(const BWindow* window, const char* path)
	{
		testhook::Frame frame;
		if (window->fHost == 0 || !DisplayServer::Get().Snapshot(window->fHost, &frame))
			return B_NO_INIT;
		return PngWriter::Write(path, frame.pixels.data(), frame.width, frame.height);
	}
#endif

	// The deepest shown view under `where` (the view's coordinates), or nullptr.
	static BView* ViewAt(BView* view, BPoint where)
	{
		return view->ViewAt(where);
	}

	// The highlighted item of an open menu, or -1.
	static int32 Highlight(const BMenu* menu)
	{
		return menu->fHighlight;
	}
	// Item `index`'s row in the menu's coordinates.
	static BRect ItemFrame(const BMenu* menu, int32 index)
	{
		return menu->ItemFrame(index);
	}

	static const char* ShownLabel(const BMenuField* field)
	{
		return field->ShownLabel();
	}

	static bool HasThumb(const BScrollBar* bar)
	{
		return bar->HasThumb();
	}
	static BRect ThumbFrame(const BScrollBar* bar)
	{
		return bar->ThumbFrame();
	}
	static BRect TrackFrame(const BScrollBar* bar)
	{
		return bar->TrackFrame();
	}
};

}  // namespace bekit
