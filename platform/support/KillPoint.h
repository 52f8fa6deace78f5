// A test hook that kills the calling process with SIGKILL at a named step of the index
// write path, so that crash recovery can be tried at exactly that step.
//
// BEKIT_DEBUG_KILL_AT=NAME[:N] kills the process the N-th time (default 1) it passes the
// step NAME. Unset (the normal case) a step costs one load of a cached flag. The variable
// only ever ends the process that carries it, at a moment the index is built to survive,
// exactly as `kill -9` would; it never changes what is written.
//
// Only in builds with BEKIT_TEST_HOOKS (the one the tests run against): elsewhere a step is
// an empty inline function, compiled away, and the variable does nothing. Like every test
// hook it lives in bekit::testhook, which tests/layers forbids in the hooks-off programs.
//
// Steps: "intent" (intent committed, nothing written yet), "attr" (file changed, its rows
// not yet in the index), "row" (rows in the open transaction, not committed), "commit"
// (a transaction committed), "stamp" (a run's stamps written, not committed).
#pragma once

namespace bekit {

#ifdef BEKIT_TEST_HOOKS
namespace testhook {
void KillPoint(const char* name);
}
using testhook::KillPoint;
#else
inline void KillPoint(const char*)
{}
#endif

}  // namespace bekit
