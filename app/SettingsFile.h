// The settings file "Orvanta.Velorin" in the common settings directory: one flattened
// message. Read by the application (for "live") and by the window (for the rest); written
// by the window when it quits.
#pragma once

#include <SupportDefs.h>

class BMessage;

class SettingsFile {
public:
	// Unflattens the file into `settings`. Leaves it as it was (empty) when the directory
	// cannot be found or the file cannot be opened; reports nothing.
	static void Read(BMessage* settings);
	// Replaces the file whole: the message goes to a temporary file in the same directory,
	// which is flushed to disk and renamed over the old one only once it is complete, so a
	// crash or a full disk never leaves a truncated settings file. Reports nothing.
	static status_t Write(const BMessage& settings);

	static const char* const kLeafName;
};
