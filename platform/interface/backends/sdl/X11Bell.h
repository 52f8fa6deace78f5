// beep() on X: the bell has a connection of its own, since it may ring from any thread.
#pragma once

namespace bekit {

// Opens the bell's connection and makes it beep()'s handler; nothing without an X server.
void InstallX11Bell();

}  // namespace bekit
