// The root of the handler class tree. bekit keeps no archives of live objects: Archive
// records only the class name, which is all programs here ever ask of it.
#pragma once

#include <SupportDefs.h>

class BMessage;

class BArchivable {
public:
	BArchivable();
	virtual ~BArchivable();

	// Adds nothing and answers B_OK: the support kit sits below messages, and no program
	// here restores objects from archives.
	virtual status_t Archive(BMessage* into, bool deep = true) const;
};
