/*
 * Names the failed condition on standard error, flushed before abort ends the process.
 */
#include "KitAssert.h"

#include <cstdio>
#include <cstdlib>

namespace bekit {

void AssertionFailed(const char* file, int line, const char* condition)
{
	fprintf(stderr, "bekit: %s:%d: assertion failed: %s\n", file, line, condition);
	fflush(stderr);
	abort();
}

}  // namespace bekit
