// What one audio file's tags and stream say, already in the shape of its attributes.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

struct TrackInfo {
	std::string mimeType;             // from the content, e.g. "audio/mpeg"
	std::vector<std::string> genres;  // names, first one becomes Audio:Genre
	std::string artist;
	std::string album;
	std::string title;
	int32 track = 0;           // 0: not in the tags
	int32 year = 0;            // 0: not in the tags
	int32 bitrate = 0;         // kbit/s; 0: unknown
	int32 lengthSeconds = -1;  // -1: unknown
};
