// The system warning sound.
#pragma once

#include <SupportDefs.h>

// Sounds the display's bell where there is one and always records a beep in the platform
// trace. Never blocks and never fails.
status_t beep();
