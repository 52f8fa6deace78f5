// Which volume a path is on.
#pragma once

#include <SupportDefs.h>

// The dev_t of the volume holding `path` (mapped; the path need not exist, its nearest
// existing ancestor decides), or a negative status cast to dev_t: test `(status_t)dev < 0`.
dev_t dev_for_path(const char* path);
