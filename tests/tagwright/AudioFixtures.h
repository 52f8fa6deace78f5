// Small, real audio files for the tagwright tests and benchmark: MPEG frames and ID3 tags
// are written as bytes (so a test controls exactly what a tag holds), the other formats
// come from the Debian encoders (sox, flac, oggenc).
#pragma once

#include <string>
#include <vector>

class AudioFixtures {
public:
	struct Frame {
		std::string id;                   // "TCON", "TIT2", ...
		std::vector<std::string> values;  // UTF-8; several make a list
	};

	// An ID3v2.3 (text in ISO-8859-1 or UTF-16) or ID3v2.4 (text in UTF-8) tag with
	// some padding after the frames.
	static std::string Id3v2(int version, const std::vector<Frame>& frames);
	// A 128-byte ID3v1.1 tag.
	static std::string Id3v1(const std::string& title, const std::string& artist,
		const std::string& album, int year, int track, int genre);
	// count MPEG-1 layer III frames, 128 kbit/s, 44.1 kHz, silent.
	static std::string MpegFrames(int count);

	// Writes id3v2 + frames + id3v1 to path.
	static void WriteMp3(const std::string& path, const std::string& id3v2, int frames = 40,
		const std::string& id3v1 = "");

	// A short tone by sox, in the format the extension names (".wav", ".aiff").
	static void MakeWithSox(const std::string& path);
	// FLAC and Ogg Vorbis files with the given comments ("GENRE=Rock", repeatable).
	static void MakeFlac(const std::string& path, const std::vector<std::string>& comments);
	static void MakeOgg(const std::string& path, const std::vector<std::string>& comments);
	// WAV with a RIFF INFO genre, AIFF with an ID3v2 genre (tagged by TagLib).
	static void MakeWav(const std::string& path, const std::string& genre);
	static void MakeAiff(const std::string& path, const std::string& genre);

	// No encoder for these is installed, so they are put together as bytes: an M4A with
	// an audio track description and an iTunes-style genre item (one data atom per value),
	// an Ogg Opus stream of three pages with OpusHead, OpusTags and one audio packet.
	static void WriteM4a(const std::string& path, const std::vector<std::string>& genres);
	static void WriteOpus(const std::string& path, const std::vector<std::string>& comments);

	// Runs a program without a shell; answers its exit status (-1 when it did not run).
	static int Run(const std::vector<std::string>& argv);

	static void WriteBytes(const std::string& path, const std::string& bytes);
};
