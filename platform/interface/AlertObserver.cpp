/*
 * Keeps the process-wide observer pointer in an atomic, so Install and Installed take no lock.
 */
#include "AlertObserver.h"

#include <atomic>

namespace bekit {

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

}  // namespace bekit
