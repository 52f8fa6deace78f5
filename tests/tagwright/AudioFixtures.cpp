/*
 * Produces small audio files with known tags for the tests. M4A, Opus and MP3 files are assembled
 * byte by byte, so tag layouts can be chosen exactly; FLAC and Ogg files come from the
 * command-line encoders, and WAV and AIFF files from sox with a genre added through TagLib. The
 * byte builders return strings that are nested or joined and end in WriteBytes, while the encoders
 * are started through Run. Failures to write, encode or tag are thrown as runtime errors.
 */
#include "AudioFixtures.h"

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <taglib/aifffile.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>

extern char** environ;

namespace {

// Puts the highest byte first: 44100 becomes 00 00 AC 44.
std::string BigEndian32(uint32_t value)
{
	std::string out(4, '\0');
	for (int i = 0; i < 4; i++)
		out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
	return out;
}

// ID3v2 sizes use seven bits per byte, so that no size byte looks like the start of an MPEG frame.
// 300 is 2 * 128 + 44 and becomes 00 00 02 2C. Values must stay below 2^28.
std::string SyncSafe32(uint32_t value)
{
	std::string out(4, '\0');
	for (int i = 0; i < 4; i++)
		out[i] = static_cast<char>((value >> (21 - 7 * i)) & 0x7F);
	return out;
}

bool IsAscii(const std::string& text)
{
	for (unsigned char c : text) {
		if (c >= 0x80)
			return false;
	}
	return true;
}

// UTF-8 to UTF-16LE with a byte-order mark, as ID3v2.3 writes non-Latin text.
std::string Utf16WithBom(const std::string& text)
{
	std::string out = "\xFF\xFE";
	auto put = [&](uint32_t unit) {
		out.push_back(static_cast<char>(unit & 0xFF));
		out.push_back(static_cast<char>(unit >> 8));
	};
	// The lead byte tells how many continuation bytes follow, each adding six bits: C3 A9 gives (3
	// << 6) | 0x29 = 0xE9. The input has to be well-formed UTF-8. A NUL between joined values
	// passes through as one 16-bit unit.
	for (size_t i = 0; i < text.size();) {
		unsigned char c = text[i];
		uint32_t cp;
		int extra;
		if (c < 0x80) {
			cp = c;
			extra = 0;
		} else if (c < 0xE0) {
			cp = c & 0x1F;
			extra = 1;
		} else if (c < 0xF0) {
			cp = c & 0x0F;
			extra = 2;
		} else {
			cp = c & 0x07;
			extra = 3;
		}
		for (int k = 1; k <= extra; k++)
			cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
		i += 1 + extra;
		// Code points above 16 bits are split into a surrogate pair: U+1F3B5 less 0x10000 is
		// 0xF3B5, giving D83C and DFB5.
		if (cp >= 0x10000) {
			cp -= 0x10000;
			put(0xD800 | (cp >> 10));
			put(0xDC00 | (cp & 0x3FF));
		} else {
			put(cp);
		}
	}
	return out;
}

std::string Padded(const std::string& text, size_t size)
{
	std::string out = text.substr(0, size);
	out.resize(size, '\0');
	return out;
}

// Leaves the source tone next to the target file and answers its path; the caller has to delete
// it.
std::string ToneFor(const std::string& path)
{
	std::string wav = path + ".src.wav";
	AudioFixtures::MakeWithSox(wav);
	return wav;
}

// The size counts its own four bytes and the name's four, so a 4-byte body gives 12. Bodies are
// built before the atoms around them, which makes the outer sizes come out right.
std::string Atom(const char* name, const std::string& body)
{
	return BigEndian32(static_cast<uint32_t>(8 + body.size())) + std::string(name, 4) + body;
}

std::string LittleEndian32(uint32_t value)
{
	std::string out(4, '\0');
	for (int i = 0; i < 4; i++)
		out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
	return out;
}

// Ogg's CRC works from the highest bit down, starts at zero and is not inverted at the end, unlike
// the one used in PNG or zip files.
uint32_t OggCrc(const std::string& page)
{
	uint32_t crc = 0;
	for (unsigned char byte : page) {
		crc ^= static_cast<uint32_t>(byte) << 24;
		for (int bit = 0; bit < 8; bit++)
			crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
	}
	return crc;
}

// One Ogg page holding one whole packet (shorter than 255 * 255 bytes).
std::string OggPage(const std::string& packet, int flags, uint64_t granule, uint32_t sequence)
{
	std::string segments;
	size_t left = packet.size();
	// A segment shorter than 255 ends the packet, so one is added even when nothing is left: 300
	// bytes give 255 and 45, while 510 give 255, 255 and 0.
	while (left >= 255) {
		segments.push_back('\xFF');
		left -= 255;
	}
	segments.push_back(static_cast<char>(left));
	std::string page = "OggS";
	page.push_back('\0');
	page.push_back(static_cast<char>(flags));
	page += LittleEndian32(static_cast<uint32_t>(granule))
		+ LittleEndian32(static_cast<uint32_t>(granule >> 32));
	page += LittleEndian32(0x5e1f) + LittleEndian32(sequence) + LittleEndian32(0);
	page.push_back(static_cast<char>(segments.size()));
	page += segments + packet;
	// The checksum is taken while its own field is still zero, then put in at offset 22, behind
	// the marker, version, flags, granule, serial and sequence. Filling the field earlier would
	// change the result.
	std::string crc = LittleEndian32(OggCrc(page));
	page.replace(22, 4, crc);
	return page;
}

}  // namespace

void AudioFixtures::WriteM4a(const std::string& path, const std::vector<std::string>& genres)
{
	std::string ftyp = Atom("ftyp", "M4A " + BigEndian32(0) + "M4A isom");
	// mdhd: version and flags, two times, the time scale, the duration (one second).
	std::string mdhd = Atom("mdhd",
		BigEndian32(0) + BigEndian32(0) + BigEndian32(0) + BigEndian32(44100) + BigEndian32(44100)
			+ std::string(4, '\0'));
	std::string hdlr = Atom("hdlr",
		BigEndian32(0) + BigEndian32(0) + "soun" + std::string(12, '\0') + std::string(1, '\0'));
	// A sound sample description: 2 channels, 16 bits, 44.1 kHz as 16.16 fixed point.
	std::string mp4a = Atom("mp4a",
		std::string(6, '\0') + std::string("\0\x01", 2) + std::string(8, '\0')
			+ std::string("\0\x02\0\x10", 4) + std::string(4, '\0') + BigEndian32(44100u << 16));
	// One entry follows the version and flags. The sample table holds nothing but this
	// description, so no offsets point into mdat and its zero bytes are mere filler.
	std::string stsd = Atom("stsd", BigEndian32(0) + BigEndian32(1) + mp4a);
	std::string trak = Atom("trak", Atom("mdia", mdhd + hdlr + Atom("minf", Atom("stbl", stsd))));
	// Several genres become several data atoms inside a single genre atom. The leading 1 in each
	// marks UTF-8 text.
	std::string values;
	for (const std::string& genre : genres)
		values += Atom("data", BigEndian32(1) + BigEndian32(0) + genre);
	std::string ilst = Atom("ilst", Atom("\xA9gen", values));
	// meta carries four bytes of version and flags before its children, unlike the plain
	// containers around it.
	std::string udta = Atom("udta", Atom("meta", BigEndian32(0) + ilst));
	WriteBytes(path, ftyp + Atom("moov", trak + udta) + Atom("mdat", std::string(64, '\0')));
}

void AudioFixtures::WriteOpus(const std::string& path, const std::vector<std::string>& comments)
{
	// OpusHead: version 1, 2 channels, pre-skip 312, 48 kHz input, no gain, mapping 0.
	std::string head = "OpusHead";
	// The pre-skip is little-endian: 38 01 is 0x0138, or 312.
	head += std::string("\x01\x02\x38\x01", 4) + LittleEndian32(48000) + std::string(3, '\0');
	std::string tags = "OpusTags" + LittleEndian32(6) + "bekit!"
		+ LittleEndian32(static_cast<uint32_t>(comments.size()));
	for (const std::string& comment : comments)
		tags += LittleEndian32(static_cast<uint32_t>(comment.size())) + comment;
	// One silent 20 ms CELT frame; the last page's granule gives the length (one second).
	std::string audio = std::string("\xFC\xFF\xFE", 3);
	// The flags mark the first page (0x02) and the last (0x04). Players subtract the pre-skip from
	// the final granule, so 312 is added to leave 48000 samples, one second at 48 kHz.
	WriteBytes(path,
		OggPage(head, 0x02, 0, 0) + OggPage(tags, 0x00, 0, 1)
			+ OggPage(audio, 0x04, 48000 + 312, 2));
}

std::string AudioFixtures::Id3v2(int version, const std::vector<Frame>& frames)
{
	std::string body;
	for (const Frame& frame : frames) {
		std::string joined;
		bool ascii = true;
		// Values are joined by a NUL. A single non-ASCII value decides the encoding of the whole
		// frame, since a frame has just one encoding byte.
		for (size_t i = 0; i < frame.values.size(); i++) {
			if (i > 0)
				joined.push_back('\0');
			joined += frame.values[i];
			ascii = ascii && IsAscii(frame.values[i]);
		}
		std::string data;
		if (version >= 4)
			data = std::string(1, '\x03') + joined;
		else if (ascii)
			data = std::string(1, '\x00') + joined;
		else
			data = std::string(1, '\x01') + Utf16WithBom(joined);
		// The frame size includes the encoding byte. Version 4 writes it seven bits per byte and
		// version 3 as a plain integer: 200 is 00 00 01 48 in one and 00 00 00 C8 in the other.
		// The size in the tag header is written the first way for both.
		uint32_t size = static_cast<uint32_t>(data.size());
		body += frame.id + (version >= 4 ? SyncSafe32(size) : BigEndian32(size))
			+ std::string(2, '\0') + data;
	}
	body += std::string(16, '\0');  // padding, as taggers leave room to grow
	return std::string("ID3") + static_cast<char>(version) + '\0' + '\0'
		+ SyncSafe32(static_cast<uint32_t>(body.size())) + body;
}

std::string AudioFixtures::Id3v1(const std::string& title, const std::string& artist,
	const std::string& album, int year, int track, int genre)
{
	// The tag must be exactly 128 bytes: 3 + 30 + 30 + 30 + 4 + 28 and the three bytes pushed
	// below. Longer texts are cut, and a year of 0 or less leaves its field blank.
	std::string tag = "TAG" + Padded(title, 30) + Padded(artist, 30) + Padded(album, 30)
		+ Padded(year > 0 ? std::to_string(year) : "", 4) + Padded("", 28);
	// A zero byte in front of the last comment byte tells readers that a track number follows, as
	// ID3v1.1 defines.
	tag.push_back('\0');
	tag.push_back(static_cast<char>(track));
	tag.push_back(static_cast<char>(genre));
	return tag;
}

std::string AudioFixtures::MpegFrames(int count)
{
	// 144 * 128000 / 44100 = 417 bytes per frame without padding.
	std::string frame(417, '\0');
	// The header announces MPEG-1 Layer III at 128 kbit/s and 44.1 kHz without padding. It has to
	// agree with the 417 bytes above, because readers look for the next header at that distance.
	frame[0] = '\xFF';
	frame[1] = '\xFB';
	frame[2] = '\x90';
	frame[3] = '\x00';
	std::string out;
	for (int i = 0; i < count; i++)
		out += frame;
	return out;
}

void AudioFixtures::WriteBytes(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

void AudioFixtures::WriteMp3(const std::string& path, const std::string& id3v2, int frames,
	const std::string& id3v1)
{
	WriteBytes(path, id3v2 + MpegFrames(frames) + id3v1);
}

// Runs a program found through PATH, with its output discarded, and waits for it. Answers the exit
// status, or -1 when it can't be started or doesn't exit normally. argv needs at least the program
// name.
int AudioFixtures::Run(const std::vector<std::string>& argv)
{
	std::vector<char*> args;
	for (const std::string& a : argv)
		args.push_back(const_cast<char*>(a.c_str()));
	args.push_back(nullptr);
	// The encoders read tag texts in the locale's character set (with none set, ASCII: every
	// other byte becomes '#'). The texts here are UTF-8, so that is the locale they get.
	std::vector<std::string> env;
	// An inherited LC_ALL is dropped, so the one added below is the only one the child sees.
	for (char** e = environ; *e != nullptr; e++) {
		if (strncmp(*e, "LC_ALL=", 7) != 0)
			env.emplace_back(*e);
	}
	env.emplace_back("LC_ALL=C.UTF-8");
	// Pointers are collected only once env is complete, since adding to it could move the strings
	// they point at.
	std::vector<char*> envp;
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	// posix_spawnp returns its error number directly, so the result is compared with 0 and not
	// with -1.
	int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		return -1;
	int status = 0;
	if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

// Makes 0.3 seconds of a 440 Hz tone: 2400 mono samples of 16 bits. sox picks the format from the
// extension of path, so that has to fit the wanted file type.
void AudioFixtures::MakeWithSox(const std::string& path)
{
	if (Run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "0.3", "sine", "440"})
		!= 0)
		throw std::runtime_error("sox failed for " + path);
}

void AudioFixtures::MakeFlac(const std::string& path, const std::vector<std::string>& comments)
{
	std::string wav = ToneFor(path);
	std::vector<std::string> argv = {"flac", "-s", "-f"};
	for (const std::string& c : comments) {
		argv.push_back("-T");
		argv.push_back(c);
	}
	argv.insert(argv.end(), {"-o", path, wav});
	int rc = Run(argv);
	// The source tone is removed before the result is checked, so a failed encoder doesn't leave
	// it behind.
	unlink(wav.c_str());
	if (rc != 0)
		throw std::runtime_error("flac failed for " + path);
}

void AudioFixtures::MakeOgg(const std::string& path, const std::vector<std::string>& comments)
{
	std::string wav = ToneFor(path);
	std::vector<std::string> argv = {"oggenc", "-Q"};
	for (const std::string& c : comments) {
		argv.push_back("-c");
		argv.push_back(c);
	}
	argv.insert(argv.end(), {"-o", path, wav});
	int rc = Run(argv);
	unlink(wav.c_str());
	if (rc != 0)
		throw std::runtime_error("oggenc failed for " + path);
}

void AudioFixtures::MakeWav(const std::string& path, const std::string& genre)
{
	MakeWithSox(path);
	TagLib::RIFF::WAV::File file(path.c_str());
	// Sets the genre in the RIFF INFO list rather than in an ID3v2 chunk. Without the UTF8
	// argument, TagLib would take the bytes as Latin-1.
	file.InfoTag()->setGenre(TagLib::String(genre, TagLib::String::UTF8));
	if (!file.save())
		throw std::runtime_error("cannot tag " + path);
}

void AudioFixtures::MakeAiff(const std::string& path, const std::string& genre)
{
	MakeWithSox(path);
	TagLib::RIFF::AIFF::File file(path.c_str());
	// An AIFF file's tag is ID3v2, so this genre ends up in a different kind of tag than the one
	// MakeWav writes.
	file.tag()->setGenre(TagLib::String(genre, TagLib::String::UTF8));
	if (!file.save())
		throw std::runtime_error("cannot tag " + path);
}
