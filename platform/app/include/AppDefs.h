// Message codes the kits send and understand.
#pragma once

#include <SupportDefs.h>

// Each code packs four characters into a uint32. Keep new ones distinct: the compiler accepts
// equal enumerators silently, and receivers could not tell the two messages apart.
enum : uint32 {
	B_ABOUT_REQUESTED = bekit_fourcc('_', 'A', 'B', 'R'),
	// BRoster::Launch fills it with "argv" strings, the signature first, and an "argc" that counts
	// the signature too.
	B_ARGV_RECEIVED = bekit_fourcc('_', 'A', 'R', 'G'),
	B_QUIT_REQUESTED = bekit_fourcc('_', 'Q', 'R', 'Q'),
	B_READY_TO_RUN = bekit_fourcc('_', 'R', 'T', 'R'),
	// Carries its files as entry_refs under "refs", the opened file first when BRoster launches by
	// ref.
	B_REFS_RECEIVED = bekit_fourcc('_', 'R', 'R', 'C'),
	B_PULSE = bekit_fourcc('_', 'P', 'U', 'L'),
	B_QUERY_UPDATE = bekit_fourcc('_', 'Q', 'U', 'P'),

	B_MOUSE_DOWN = bekit_fourcc('_', 'M', 'D', 'N'),
	B_MOUSE_UP = bekit_fourcc('_', 'M', 'U', 'P'),
	B_MOUSE_MOVED = bekit_fourcc('_', 'M', 'M', 'V'),
	B_MOUSE_WHEEL_CHANGED = bekit_fourcc('_', 'M', 'W', 'C'),
	B_KEY_DOWN = bekit_fourcc('_', 'K', 'Y', 'D'),
	B_KEY_UP = bekit_fourcc('_', 'K', 'Y', 'U'),
	B_MODIFIERS_CHANGED = bekit_fourcc('_', 'M', 'C', 'H'),
	B_WINDOW_RESIZED = bekit_fourcc('_', 'W', 'R', 'S'),
	B_WINDOW_MOVED = bekit_fourcc('_', 'W', 'M', 'V'),
	B_WINDOW_ACTIVATED = bekit_fourcc('_', 'A', 'C', 'T'),
	B_ZOOM = bekit_fourcc('_', 'W', 'Z', 'M'),
	// Differs from B_ZOOM only in the order of the last two characters.
	B_MINIMIZE = bekit_fourcc('_', 'W', 'M', 'Z'),
	B_VIEW_RESIZED = bekit_fourcc('_', 'V', 'R', 'S'),
	B_VIEW_MOVED = bekit_fourcc('_', 'V', 'M', 'V'),

	// Sent by a window's standard shortcuts to its focused view (else the window itself).
	B_CUT = bekit_fourcc('C', 'C', 'U', 'T'),
	B_COPY = bekit_fourcc('C', 'O', 'P', 'Y'),
	B_PASTE = bekit_fourcc('P', 'S', 'T', 'E'),
	B_SELECT_ALL = bekit_fourcc('S', 'A', 'L', 'L'),

	B_SIMPLE_DATA = bekit_fourcc('D', 'A', 'T', 'A'),
	B_NO_REPLY = bekit_fourcc('N', 'O', 'N', 'E'),
	B_MESSAGE_NOT_UNDERSTOOD = bekit_fourcc('_', '_', 'N', 'U'),
};
