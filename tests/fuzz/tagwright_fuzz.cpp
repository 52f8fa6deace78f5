// Fuzzes tagwright on one mutated audio file. The first byte picks the file's name (one
// extension per format, so TagLib's own guessing by name cannot paper over the content
// check), the rest is the file. It is written on a volume of a throwaway home set up once,
// then read as tagwright reads it and tagged by a real run, twice. Checked, not just
// survived:
//  - reading never changes the file; a file the content check refuses is never read by
//    TagLib, and a non-audio verdict leaves the file without any attribute, its bytes and
//    times as they were;
//  - every string value is valid UTF-8 where its tag's text was, at most
//    AttributeText::kMaxBytes before its single terminating zero byte, and never empty;
//    numbers are four bytes; genres are trimmed, not empty and not repeated;
//  - what the run wrote is exactly what TrackAttributes gives, the audio bytes and mtime
//    are untouched, a second run changes nothing (not even the ctime), and the genre it
//    wrote is found by a query on the volume's index.
#include <Entry.h>
#include <Node.h>
#include <Query.h>
#include <Volume.h>
#include <fs_info.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AttributeText.h"
#include "AudioSniffer.h"
#include "TagReader.h"
#include "Tagwright.h"
#include "TempHome.h"
#include "TrackAttributes.h"

namespace {

const char* const kNames[] = {"track.mp3", "track.flac", "track.ogg", "track.opus", "track.wav",
	"track.m4a", "track.aiff", "track.spx", "track.oga", "track"};

void Fail(const char* what, const std::string& detail = std::string())
{
	fprintf(stderr, "tagwright_fuzz: %s %s\n", what, detail.c_str());
	abort();
}

void Check(bool condition, const char* what, const std::string& detail = std::string())
{
	if (!condition)
		Fail(what, detail);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(const std::string& text)
{
	const auto* s = reinterpret_cast<const unsigned char*>(text.data());
	size_t n = text.size();
	for (size_t i = 0; i < n;) {
		unsigned char c = s[i];
		size_t extra;
		uint32_t code;
		if (c < 0x80) {
			i++;
			continue;
		} else if (c >= 0xC2 && c <= 0xDF) {
			extra = 1;
			code = c & 0x1F;
		} else if (c >= 0xE0 && c <= 0xEF) {
			extra = 2;
			code = c & 0x0F;
		} else if (c >= 0xF0 && c <= 0xF4) {
			extra = 3;
			code = c & 0x07;
		} else
			return false;
		if (i + extra >= n)
			return false;
		for (size_t k = 1; k <= extra; k++) {
			if ((s[i + k] & 0xC0) != 0x80)
				return false;
			code = (code << 6) | (s[i + k] & 0x3F);
		}
		if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF
			|| (code >= 0xD800 && code <= 0xDFFF))
			return false;
		i += extra + 1;
	}
	return true;
}

struct Snapshot {
	std::string bytes;
	timespec mtime{};
	timespec ctime{};
	bool operator==(const Snapshot& o) const
	{
		return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec
			&& mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
			&& ctime.tv_nsec == o.ctime.tv_nsec;
	}
};

Snapshot Take(const std::string& path)
{
	Snapshot snapshot;
	std::ifstream in(path, std::ios::binary);
	snapshot.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		Fail("stat failed", path);
	snapshot.mtime = st.st_mtim;
	snapshot.ctime = st.st_ctim;
	return snapshot;
}

// Every attribute of the file as (name, type, bytes), read through bekit.
std::vector<AttributeValue> AttributesOf(const std::string& path)
{
	std::vector<AttributeValue> values;
	BNode node(path.c_str());
	Check(node.InitCheck() == B_OK, "node does not open", path);
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK) {
		attr_info info;
		Check(node.GetAttrInfo(name, &info) == B_OK, "attribute info", name);
		std::string bytes(static_cast<size_t>(info.size), '\0');
		ssize_t got = node.ReadAttr(name, info.type, 0, bytes.data(), bytes.size());
		Check(got == static_cast<ssize_t>(bytes.size()), "attribute read", name);
		values.push_back({name, info.type, bytes});
	}
	return values;
}

// Removes what an earlier input left, through bekit so the index forgets it too.
void Strip(const std::string& path)
{
	BNode node(path.c_str());
	if (node.InitCheck() != B_OK)
		return;
	std::vector<std::string> names;
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK)
		names.push_back(name);
	for (const std::string& each : names)
		Check(node.RemoveAttr(each.c_str()) == B_OK, "attribute not removed", each);
}

Tagwright::Totals RunOn(const std::string& path)
{
	static FILE* sink = fopen("/dev/null", "w");
	Tagwright::Options options;
	options.quiet = true;
	options.paths = {path};
	Tagwright run(options, sink, sink);
	int status = run.Run();
	const Tagwright::Totals& totals = run.Result();
	Check((status == 0) == (totals.failed == 0), "exit status and failures disagree");
	return totals;
}

std::string Escaped(const std::string& text)
{
	std::string out;
	for (char c : text) {
		out += '\\';
		out += c;
	}
	return out;
}

std::set<std::string> FindGenre(const std::string& directory, const std::string& genre)
{
	BVolume volume(dev_for_path(directory.c_str()));
	Check(volume.KnowsQuery(), "the volume has no index");
	BQuery query;
	query.SetVolume(&volume);
	std::string predicate = "Audio:Genre == \"" + Escaped(genre) + "\"";
	Check(query.SetPredicate(predicate.c_str()) == B_OK, "genre predicate", predicate);
	Check(query.Fetch() == B_OK, "genre query", predicate);
	std::set<std::string> found;
	entry_ref ref;
	while (query.GetNextRef(&ref) == B_OK)
		found.insert(query.bekit_LastPath());
	return found;
}

void CheckValues(const TrackInfo& info, const std::vector<AttributeValue>& values,
	const std::vector<std::string>& warnings)
{
	std::set<std::string> genres;
	for (const std::string& genre : info.genres) {
		Check(!genre.empty(), "empty genre");
		Check(genre.find_first_of(" \t\r\n") != 0
				&& genre.find_last_of(" \t\r\n") != genre.size() - 1,
			"genre not trimmed", genre);
		Check(genres.insert(genre).second, "genre repeated", genre);
	}
	const std::string* sources[] = {&info.artist, &info.album, &info.title};
	size_t cut = 0;
	std::set<std::string> names;
	for (const AttributeValue& value : values) {
		Check(names.insert(value.name).second, "attribute given twice", value.name);
		if (value.type == B_INT32_TYPE) {
			Check(value.bytes.size() == sizeof(int32), "number of another size", value.name);
			int32 number;
			memcpy(&number, value.bytes.data(), sizeof number);
			Check(number >= (value.name == "Audio:Length" ? 0 : 1), "number out of range",
				value.name);
			continue;
		}
		Check(value.type == B_STRING_TYPE || value.type == B_MIME_STRING_TYPE, "unknown type",
			value.name);
		Check(value.bytes.size() >= 2 && value.bytes.size() <= AttributeText::kMaxBytes + 1,
			"string value beyond the limits", value.name);
		Check(value.bytes.back() == '\0' && value.bytes.find('\0') == value.bytes.size() - 1,
			"string value without its one terminating zero byte", value.name);
		std::string text = value.bytes.substr(0, value.bytes.size() - 1);
		const std::string* source = nullptr;
		if (value.name == "Audio:Genre")
			source = &info.genres.front();
		else if (value.name == "Audio:Artist")
			source = sources[0];
		else if (value.name == "Audio:Album")
			source = sources[1];
		else if (value.name == "Audio:Title")
			source = sources[2];
		if (source != nullptr) {
			std::string whole = source->substr(0, source->find('\0'));
			Check(whole.compare(0, text.size(), text) == 0, "value is not its text's beginning",
				value.name);
			if (whole.size() != text.size())
				cut++;
			if (ValidUtf8(whole))
				Check(ValidUtf8(text), "valid text cut into invalid UTF-8", value.name);
		}
	}
	Check(cut == warnings.size(), "a cut without its warning, or a warning without a cut");
	Check(names.count("BEOS:TYPE") == 1, "no BEOS:TYPE");
	Check(names.count("Audio:Genre") == (info.genres.empty() ? 0u : 1u), "genre attribute");
}

struct Volume {
	TempHome home;
	std::string music;
	Volume()
	{
		music = home.MakeDir("home/Music");
		home.WriteFile("home/.config/bekit/volumes", home.Home() + "\n");
	}
};

}  // namespace

int TagwrightFuzzOne(const uint8_t* data, size_t size)
{
	static Volume volume;
	if (size == 0)
		return 0;
	const std::string path =
		volume.music + "/" + kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
	Strip(path);
	{
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		Check(fd >= 0, "cannot write the input", path);
		size_t done = 0;
		while (done < size - 1) {
			ssize_t n = write(fd, data + 1 + done, size - 1 - done);
			Check(n > 0, "short write", path);
			done += static_cast<size_t>(n);
		}
		close(fd);
	}
	Check(AttributesOf(path).empty(), "attributes left from the last input");
	const Snapshot before = Take(path);

	AudioFormat format = AudioSniffer::Detect(path);
	if (size - 1 <= 8192 && (size < 4 || memcmp(data + 1, "ID3", 3) != 0)) {
		Check(AudioSniffer::DetectBytes(data + 1, size - 1, static_cast<long long>(size - 1))
				== format,
			"the content check differs between file and bytes");
	}

	TrackInfo info;
	std::string error;
	TagReader::Result result = TagReader::Read(path, info, error);
	Check(Take(path).bytes == before.bytes, "reading changed the file");
	Check(result != TagReader::kFailed, "a readable file failed", error);
	if (format == AudioFormat::kNone)
		Check(result == TagReader::kNotAudio, "TagLib asked about content that is not audio");

	std::vector<AttributeValue> values;
	std::vector<std::string> warnings;
	if (result == TagReader::kAudio) {
		Check(info.mimeType == AudioSniffer::MimeType(format), "type is not the content's");
		values = TrackAttributes::From(info, warnings);
		CheckValues(info, values, warnings);
	}

	Tagwright::Totals first = RunOn(path);
	if (result == TagReader::kNotAudio) {
		Check(first.notAudio == 1 && first.tagged == 0 && first.failed == 0,
			"a non-audio file was not skipped");
		Check(Take(path) == before, "a non-audio file was touched");
		Check(AttributesOf(path).empty(), "a non-audio file got attributes");
		return 0;
	}
	Check(first.tagged == 1 && first.failed == 0, "an audio file was not tagged");
	std::vector<AttributeValue> written = AttributesOf(path);
	Check(written.size() == values.size(), "attributes written differ in number");
	for (const AttributeValue& value : values) {
		bool found = false;
		for (const AttributeValue& on : written)
			found = found
				|| (on.name == value.name && on.type == value.type && on.bytes == value.bytes);
		Check(found, "attribute not written as given", value.name);
	}
	const Snapshot tagged = Take(path);
	Check(tagged.bytes == before.bytes, "tagging changed the audio");
	Check(tagged.mtime.tv_sec == before.mtime.tv_sec
			&& tagged.mtime.tv_nsec == before.mtime.tv_nsec,
		"tagging changed the mtime");

	Tagwright::Totals second = RunOn(path);
	Check(second.unchanged == 1 && second.tagged == 0, "a second run changed something");
	Check(Take(path) == tagged, "a second run touched the file");

	if (!info.genres.empty()) {
		std::string genre = info.genres.front();
		genre = AttributeText::Clip(genre, AttributeText::kMaxBytes, nullptr);
		Check(FindGenre(volume.music, genre).count(path) == 1, "the genre written is not found",
			genre);
	}
	return 0;
}

#ifndef BEKIT_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return TagwrightFuzzOne(data, size);
}
#endif
