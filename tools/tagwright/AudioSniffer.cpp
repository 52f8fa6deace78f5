#include "AudioSniffer.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Enough for the ID3v2 header, the container headers and the start of the stream; a
// large ID3v2 tag (cover art) is skipped by a second read.
const size_t kProbeBytes = 8192;

bool Starts(const unsigned char* data, size_t length, size_t offset, const char* magic)
{
	size_t n = strlen(magic);
	return offset + n <= length && memcmp(data + offset, magic, n) == 0;
}

AudioFormat DetectOgg(const unsigned char* data, size_t length)
{
	// First page: 27 header bytes, the segment table, then the first packet.
	if (length < 28)
		return AudioFormat::kNone;
	size_t packet = 27 + data[26];
	if (Starts(data, length, packet, "\x01vorbis"))
		return AudioFormat::kOggVorbis;
	if (Starts(data, length, packet, "OpusHead"))
		return AudioFormat::kOggOpus;
	if (Starts(data, length, packet,
			"\x7f"
			"FLAC"))
		return AudioFormat::kOggFlac;
	if (Starts(data, length, packet, "Speex   "))
		return AudioFormat::kOggSpeex;
	return AudioFormat::kNone;
}

bool KnownMp4Brand(const unsigned char* brand)
{
	static const char* const kBrands[] = {"M4A ", "M4B ", "M4P ", "mp41", "mp42", "isom", "iso2",
		"dash", "3gp4", "3gp5", "f4a ", "f4b "};
	for (const char* b : kBrands) {
		if (memcmp(brand, b, 4) == 0)
			return true;
	}
	return false;
}

// A frame header at offset followed by another valid header, or by the end of the file or
// a trailing tag: one header alone is too easily found in random bytes.
bool MpegFramesAt(const unsigned char* data, size_t length, size_t offset, long long fileSize)
{
	if (offset + 4 > length)
		return false;
	size_t frame = AudioSniffer::MpegFrameLength(data + offset);
	if (frame == 0)
		return false;
	size_t next = offset + frame;
	if (static_cast<long long>(next) == fileSize)
		return true;
	if (next + 4 > length)
		return false;
	return AudioSniffer::MpegFrameLength(data + next) != 0 || Starts(data, length, next, "TAG")
		|| Starts(data, length, next, "APETAGEX");
}

// An MPEG stream starts at the beginning (after zero padding); behind an ID3v2 tag, some
// taggers leave junk, so there the first frames are looked for in the first few KB.
bool MpegStreamAt(const unsigned char* data, size_t length, long long fileSize, bool afterTag)
{
	size_t offset = 0;
	while (offset < length && data[offset] == 0)
		offset++;
	if (!afterTag)
		return MpegFramesAt(data, length, offset, fileSize);
	size_t end = std::min(length, offset + size_t(4096));
	for (; offset < end; offset++) {
		if (data[offset] == 0xFF && MpegFramesAt(data, length, offset, fileSize))
			return true;
	}
	return false;
}

}  // namespace

size_t AudioSniffer::MpegFrameLength(const unsigned char* h)
{
	if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
		return 0;
	int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
	int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
	int bitrateIndex = h[2] >> 4;
	int rateIndex = (h[2] >> 2) & 3;
	int padding = (h[2] >> 1) & 1;
	if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
		return 0;

	static const int kBitrates[2][3][15] = {
		{
			// MPEG 1: layer I, II, III
			{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
			{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
			{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
		},
		{
			// MPEG 2 and 2.5
			{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
			{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
			{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
		},
	};
	static const int kRates[3] = {44100, 48000, 32000};

	bool mpeg1 = version == 3;
	int layerRow = 3 - layer;  // 0: I, 1: II, 2: III
	long bitrate = kBitrates[mpeg1 ? 0 : 1][layerRow][bitrateIndex] * 1000L;
	long rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
	if (layerRow == 0)
		return static_cast<size_t>((12 * bitrate / rate + padding) * 4);
	if (layerRow == 2 && !mpeg1)
		return static_cast<size_t>(72 * bitrate / rate + padding);
	return static_cast<size_t>(144 * bitrate / rate + padding);
}

AudioFormat AudioSniffer::DetectBytes(const unsigned char* data, size_t length, long long fileSize)
{
	if (Starts(data, length, 0, "fLaC"))
		return AudioFormat::kFlac;
	if (Starts(data, length, 0, "OggS"))
		return DetectOgg(data, length);
	if (Starts(data, length, 0, "RIFF") && Starts(data, length, 8, "WAVE"))
		return AudioFormat::kWav;
	if (Starts(data, length, 0, "FORM")
		&& (Starts(data, length, 8, "AIFF") || Starts(data, length, 8, "AIFC")))
		return AudioFormat::kAiff;
	if (Starts(data, length, 4, "ftyp") && length >= 12 && KnownMp4Brand(data + 8))
		return AudioFormat::kMp4;
	if (MpegStreamAt(data, length, fileSize, false))
		return AudioFormat::kMpeg;
	return AudioFormat::kNone;
}

AudioFormat AudioSniffer::Detect(const std::string& path)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
	if (fd < 0)
		fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // O_NOATIME needs ownership
	if (fd < 0)
		return AudioFormat::kNone;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return AudioFormat::kNone;
	}
	// One buffer per reader thread: a fresh one per file was zeroed and, on new pages,
	// faulted in under the process's memory map lock, which the other threads' allocations
	// take too.
	thread_local std::vector<unsigned char> buffer(kProbeBytes);
	ssize_t got = pread(fd, buffer.data(), buffer.size(), 0);
	if (got < 0)
		got = 0;
	size_t length = static_cast<size_t>(got);

	// An ID3v2 tag may precede an MPEG or a FLAC stream; look behind it.
	if (length >= 10 && memcmp(buffer.data(), "ID3", 3) == 0 && buffer[3] != 0xFF
		&& buffer[4] != 0xFF && ((buffer[6] | buffer[7] | buffer[8] | buffer[9]) & 0x80) == 0) {
		long long tagSize = (static_cast<long long>(buffer[6]) << 21) | (buffer[7] << 14)
			| (buffer[8] << 7) | buffer[9];
		long long after = 10 + tagSize + ((buffer[5] & 0x10) ? 10 : 0);
		got = pread(fd, buffer.data(), buffer.size(), after);
		close(fd);
		if (got <= 0)
			return AudioFormat::kNone;
		length = static_cast<size_t>(got);
		if (Starts(buffer.data(), length, 0, "fLaC"))
			return AudioFormat::kFlac;
		return MpegStreamAt(buffer.data(), length, st.st_size - after, true) ? AudioFormat::kMpeg
																			 : AudioFormat::kNone;
	}
	close(fd);
	return DetectBytes(buffer.data(), length, st.st_size);
}

const char* AudioSniffer::MimeType(AudioFormat format)
{
	switch (format) {
		case AudioFormat::kMpeg: return "audio/mpeg";
		case AudioFormat::kFlac: return "audio/flac";
		case AudioFormat::kOggVorbis: return "audio/x-vorbis+ogg";
		case AudioFormat::kOggOpus: return "audio/x-opus+ogg";
		case AudioFormat::kOggFlac: return "audio/x-flac+ogg";
		case AudioFormat::kOggSpeex: return "audio/x-speex+ogg";
		case AudioFormat::kMp4: return "audio/mp4";
		case AudioFormat::kWav: return "audio/x-wav";
		case AudioFormat::kAiff: return "audio/x-aiff";
		case AudioFormat::kNone: break;
	}
	return "";
}
