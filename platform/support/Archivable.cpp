/*
 * Supplies default archiving: the base Archive stores nothing and reports success.
 */
#include "Archivable.h"

#include "Errors.h"

BArchivable::BArchivable() = default;

BArchivable::~BArchivable() = default;

status_t BArchivable::Archive(BMessage*, bool) const
{
	return B_OK;
}
