// The system warning sound.
#pragma once

#include <SupportDefs.h>

// Sounds the display's bell where there is one and always records a beep in the platform
// trace. Never blocks and never fails.
status_t beep();

namespace bekit {
// The interface kit installs the display's bell here once a display exists.
void SetBeepHandler(void (*handler)());
}
