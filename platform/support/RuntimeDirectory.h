// The kits' per-user runtime directory: $XDG_RUNTIME_DIR/bekit, else /tmp/bekit-UID. It
// holds the application registry's sockets and the index keeper's lock; who makes it
// checks its owner and mode. Here, below both kits, since the app kit's registry and the
// storage kit's keeper share it.
#pragma once

#include <string>

namespace bekit {

std::string RuntimeDirectory();

}  // namespace bekit
