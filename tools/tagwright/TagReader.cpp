/*
 * Turns one audio file into a TrackInfo. Read has AudioSniffer name the format, OpenFile builds
 * the matching TagLib file and fills a TagStack with its tags in order of trust, and Read then
 * pulls each field from that stack. A file that cannot be read gives kFailed with an error text;
 * one that does not hold up as audio at any later step gives kNotAudio without a text.
 */
#include "TagReader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/audioproperties.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "GenreNormalizer.h"

namespace {

using TagLib::PropertyMap;
using TagLib::StringList;

std::string Utf8(const TagLib::String& text)
{
	return text.to8Bit(true);
}

// The tags of a file in the order they are trusted; a key missing from the first is
// taken from the next, so an ID3v1 genre still counts beside an ID3v2 tag without one.
class TagStack {
public:
	// TagLib 1.x's Tag::properties() is not virtual: it must be called on the concrete
	// tag type, or lists come back joined into one value.
	template <typename T> void Add(const T* tag)
	{
		// A null tag is one the file does not have. The properties are copied, so the stack does
		// not depend on the tag object afterwards.
		if (tag != nullptr && !tag->isEmpty())
			fMaps.push_back(tag->properties());
	}

	StringList Values(const char* key) const
	{
		// The first tag with a value for the key supplies the whole list; lists of different tags
		// are not merged. With genre "Rock" in ID3v2 and "Pop" in ID3v1, the answer is "Rock"
		// alone.
		for (const PropertyMap& map : fMaps) {
			auto found = map.find(key);
			if (found != map.end() && !found->second.isEmpty())
				return found->second;
		}
		return StringList();
	}

	std::string Text(const char* key) const
	{
		std::string joined;
		for (const TagLib::String& value : Values(key)) {
			std::string part = Utf8(value);
			// Skipped before the separator is added, so "A", "" and "B" become "A / B".
			if (part.empty())
				continue;
			if (!joined.empty())
				joined += " / ";
			joined += part;
		}
		return joined;
	}

	// The leading number of "3/12" or "2004-05-01"; 0 when there is none.
	int32 Number(const char* key) const
	{
		StringList values = Values(key);
		if (values.isEmpty())
			return 0;
		std::string text = Utf8(values.front());
		size_t i = text.find_first_not_of(" ");
		long long value = 0;
		bool any = false;
		// The bound is tested before each digit: the largest value that still takes one is
		// 99999999, which gives at most 999999999 and so fits int32. Further digits are dropped.
		// Text of spaces alone makes i npos, the loop does not run and the result is 0.
		for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000; i++) {
			value = value * 10 + (text[i] - '0');
			any = true;
		}
		return any ? static_cast<int32>(value) : 0;
	}

private:
	std::vector<PropertyMap> fMaps;
};

// Builds the TagLib file for the format and adds its tags, most trusted first; the order of the
// Add calls decides which tag wins. The file reads through stream without owning it, so the stream
// must outlive the result.
std::unique_ptr<TagLib::File> OpenFile(AudioFormat format, TagLib::IOStream* stream, TagStack& tags)
{
	const bool kProperties = true;
	const auto kStyle = TagLib::AudioProperties::Average;
	switch (format) {
		case AudioFormat::kMpeg: {
			auto file = std::make_unique<TagLib::MPEG::File>(stream,
				TagLib::ID3v2::FrameFactory::instance(), kProperties, kStyle);
			tags.Add(file->ID3v2Tag());
			tags.Add(file->APETag());
			tags.Add(file->ID3v1Tag());
			return file;
		}
		case AudioFormat::kFlac: {
			// The Xiph comment is FLAC's native tag and goes first; ID3 tags fill in what it
			// lacks.
			auto file = std::make_unique<TagLib::FLAC::File>(stream,
				TagLib::ID3v2::FrameFactory::instance(), kProperties, kStyle);
			tags.Add(file->xiphComment());
			tags.Add(file->ID3v2Tag());
			tags.Add(file->ID3v1Tag());
			return file;
		}
		case AudioFormat::kWav: {
			auto file = std::make_unique<TagLib::RIFF::WAV::File>(stream, kProperties, kStyle);
			tags.Add(file->ID3v2Tag());
			tags.Add(file->InfoTag());
			return file;
		}
		case AudioFormat::kOggVorbis: {
			auto file = std::make_unique<TagLib::Ogg::Vorbis::File>(stream, kProperties, kStyle);
			tags.Add(file->tag());
			return file;
		}
		case AudioFormat::kOggOpus: {
			auto file = std::make_unique<TagLib::Ogg::Opus::File>(stream, kProperties, kStyle);
			tags.Add(file->tag());
			return file;
		}
		case AudioFormat::kOggFlac: {
			auto file = std::make_unique<TagLib::Ogg::FLAC::File>(stream, kProperties, kStyle);
			tags.Add(file->tag());
			return file;
		}
		case AudioFormat::kOggSpeex: {
			auto file = std::make_unique<TagLib::Ogg::Speex::File>(stream, kProperties, kStyle);
			tags.Add(file->tag());
			return file;
		}
		case AudioFormat::kMp4: {
			auto file = std::make_unique<TagLib::MP4::File>(stream, kProperties, kStyle);
			tags.Add(file->tag());
			return file;
		}
		case AudioFormat::kAiff: {
			auto file = std::make_unique<TagLib::RIFF::AIFF::File>(stream, kProperties, kStyle);
			tags.Add(file->tag());
			return file;
		}
		// Gives a null file, which Read answers with kNotAudio.
		case AudioFormat::kNone: break;
	}
	return nullptr;
}

}  // namespace

TagReader::Result TagReader::Read(const std::string& path, TrackInfo& info, std::string& error)
{
	// Cleared first, so a reused TrackInfo does not keep an earlier file's values when this read
	// ends early.
	info = TrackInfo();
	// Tested ahead of the sniffing so that errno can supply the reason, and an unreadable file is
	// reported as failed instead of as not audio.
	if (access(path.c_str(), R_OK) != 0) {
		error = strerror(errno);
		return kFailed;
	}
	AudioFormat format = AudioSniffer::Detect(path);
	if (format == AudioFormat::kNone)
		return kNotAudio;

	// Opened read-only: no code path below can save the file.
	TagLib::FileStream stream(path.c_str(), true);
	if (!stream.isOpen()) {
		error = "cannot be opened";
		return kFailed;
	}
	TagStack tags;
	// Declared after stream and therefore destroyed before it, while the stream it uses still
	// exists.
	std::unique_ptr<TagLib::File> file = OpenFile(format, &stream, tags);
	if (!file || !file->isValid())
		return kNotAudio;
	const TagLib::AudioProperties* properties = file->audioProperties();
	// A recognized format is not enough: without a positive sample rate and channel count the file
	// does not count as audio.
	if (properties == nullptr || properties->sampleRate() <= 0 || properties->channels() <= 0)
		return kNotAudio;

	info.mimeType = AudioSniffer::MimeType(format);
	std::vector<std::string> genres;
	// Genres go to the normalizer as separate values; Text would join them into one string.
	for (const TagLib::String& value : tags.Values("GENRE"))
		genres.push_back(Utf8(value));
	info.genres = GenreNormalizer::Normalize(genres);
	info.artist = tags.Text("ARTIST");
	info.album = tags.Text("ALBUM");
	info.title = tags.Text("TITLE");
	info.track = tags.Number("TRACKNUMBER");
	info.year = tags.Number("DATE");
	info.bitrate = properties->bitrate();
	// Rounds to the nearest second: 2499 ms gives 2, 2500 ms gives 3.
	info.lengthSeconds = (properties->lengthInMilliseconds() + 500) / 1000;
	return kAudio;
}
