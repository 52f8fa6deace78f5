// A debugging switch that kills the calling process with SIGKILL at a named step of the
// index write path, so that crash recovery can be tried at exactly that step.
//
// BEKIT_DEBUG_KILL_AT=NAME[:N] kills the process the N-th time (default 1) it passes the
// step NAME. Unset (the normal case) a step costs one load of a cached flag. The variable
// only ever ends the process that carries it, at a moment the index is built to survive,
// exactly as `kill -9` would; it never changes what is written.
//
// Steps: "intent" (intent committed, nothing written yet), "attr" (file changed, its rows
// not yet in the index), "row" (rows in the open transaction, not committed), "commit"
// (a transaction committed), "stamp" (a run's stamps written, not committed).
#pragma once

namespace bekit {

void KillPoint(const char* name);

}  // namespace bekit
