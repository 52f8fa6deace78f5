// Decides from a file's first bytes whether it is audio, and of which kind. TagLib opens
// almost anything without complaint (an MPEG reader finds "frames" in random data), so this
// check comes first and TagLib is asked only about files that look right.
#pragma once

#include <string>

enum class AudioFormat {
	kNone,
	kMpeg,
	kFlac,
	kOggVorbis,
	kOggOpus,
	kOggFlac,
	kOggSpeex,
	kMp4,
	kWav,
	kAiff,
};

class AudioSniffer {
public:
	// The format the content shows; kNone for anything else, also for unreadable files.
	static AudioFormat Detect(const std::string& path);
	// The same from bytes in memory: the file's beginning and its total size.
	static AudioFormat DetectBytes(const unsigned char* data, size_t length, long long fileSize);

	// The MIME type written as BEOS:TYPE, in the names desktop players declare.
	static const char* MimeType(AudioFormat format);

	// Length of the MPEG audio frame whose header starts at data, 0 when it is not one.
	static size_t MpegFrameLength(const unsigned char* data);
};
