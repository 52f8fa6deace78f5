// The commands the window and the application send each other, and the window's own
// controls' commands: one name for each four-character code. The players' commands are in
// their table (Players.h).
#pragma once

#include <SupportDefs.h>

namespace Protocol {

// Window -> application: the three actions, with "genre" and (not for a query)
// "playerAppSig"; and the end of the program.
constexpr uint32 kPlay = 'play';
constexpr uint32 kPlaylist = 'list';
constexpr uint32 kQuery = 'quer';
constexpr uint32 kQuit = 'quit';
// Application -> window: an action started, and ended.
constexpr uint32 kActionStarted = 'strt';
constexpr uint32 kActionEnded = 'stop';
// The window's own: the tick-all box, the Live box, the about notice.
constexpr uint32 kInvertTicks = 'invt';
constexpr uint32 kLive = 'live';
constexpr uint32 kAbout = 'abou';

}  // namespace Protocol
