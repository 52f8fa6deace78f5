/*
 * Keeps the installed observer in an atomic pointer, so Install() and Installed() may run on
 * different threads.
 */
#include "AlertObserver.h"

#ifdef BEKIT_TEST_HOOKS

#include <atomic>

namespace bekit::testhook {

namespace {

std::atomic<AlertObserver*> sObserver{nullptr};

}  // namespace

void AlertObserver::Install(AlertObserver* observer)
{
	sObserver.store(observer);
}

AlertObserver* AlertObserver::Installed()
{
	return sObserver.load();
}

}  // namespace bekit::testhook

#endif
