// BEKIT_ASSERT(cond): the kit's own invariants, checked where a broken one would otherwise
// corrupt state quietly (a statement cache used without its lock, say).
//
// Active in debug builds and wherever BEKIT_ASSERTIONS is defined to 1 (the sanitizer
// builds); compiled out of release builds (NDEBUG without BEKIT_ASSERTIONS), where the
// condition is not evaluated at all, so it must have no effect of its own. A failed
// assertion prints "bekit: FILE:LINE: assertion failed: COND" on standard error and aborts.
#pragma once

#if !defined(BEKIT_ASSERTIONS)
#if defined(NDEBUG)
#define BEKIT_ASSERTIONS 0
#else
#define BEKIT_ASSERTIONS 1
#endif
#endif

namespace bekit {

[[noreturn]] void AssertionFailed(const char* file, int line, const char* condition);

}  // namespace bekit

#if BEKIT_ASSERTIONS
#define BEKIT_ASSERT(cond)                                                                         \
	((cond) ? static_cast<void>(0) : ::bekit::AssertionFailed(__FILE__, __LINE__, #cond))
#else
#define BEKIT_ASSERT(cond) static_cast<void>(0)
#endif
