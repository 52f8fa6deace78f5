// The settings file "Orvanta.Velorin" in the common settings directory: one flattened
// message. Read by the application (for "live") and by the window (for the rest); written
// by the window when it quits.
#pragma once

#include <SupportDefs.h>

class BMessage;

class SettingsFile {
public:
	// Unflattens the file into `settings`. Leaves it as it was (empty) when the directory
	// cannot be found or the file cannot be opened, or is not a regular file (never
	// waiting on a FIFO); reports nothing.
	static void Read(BMessage* settings);
	// Replaces the file whole: the message goes to a temporary file in the same directory,
	// created exclusively (nothing is written through a link at its name), flushed to disk
	// and renamed over the old one only once it is complete; then the directory is flushed,
	// so a crash, a power cut or a full disk never leaves a truncated or lost settings file.
	// The new file keeps the old one's permission bits and attributes. A symbolic link at
	// the settings name stays: the file it names is replaced so, in that file's directory.
	// Reports nothing.
	static status_t Write(const BMessage& settings);

	static const char* const kLeafName;
};
