/*
 * Gives BEntryList its empty constructor and destructor, defined out of line.
 */
#include "EntryList.h"

BEntryList::BEntryList()
{}

BEntryList::~BEntryList()
{}
