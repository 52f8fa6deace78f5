// Reads one audio file's tags and stream properties with TagLib, strictly read-only.
#pragma once

#include <string>

#include "AudioSniffer.h"
#include "TrackInfo.h"

class TagReader {
public:
	enum Result {
		kAudio,     // info filled in
		kNotAudio,  // the content is not an audio stream TagLib can read
		kFailed,    // the file could not be read; error says why
	};

	// Fills info for the file at path. Never writes to the file.
	static Result Read(const std::string& path, TrackInfo& info, std::string& error);
};
