// Reading tags: what tagwright makes of genres and texts as real files hold them, which
// files count as audio, and that reading never changes a file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AttributeText.h"
#include "AudioFixtures.h"
#include "AudioSniffer.h"
#include "GenreNormalizer.h"
#include "TagReader.h"
#include "TempHome.h"

namespace {

using Strings = std::vector<std::string>;
using F = AudioFixtures;

// A reference such as (4) becomes its name, and text after it is added as a further genre unless
// it repeats that name: (17)Rock gives one Rock, (4)Eurodisco gives two genres. Exact repeats go
// and a difference in case stays. 255 yields no genre, while 1990 is kept as text.
TEST(GenreNormalizer, ResolvesNumbersReferencesAndLists)
{
	struct Case {
		Strings raw;
		Strings names;
	};
	const Case cases[] = {
		{{"17"}, {"Rock"}},
		{{"(17)"}, {"Rock"}},
		{{"(17)Rock"}, {"Rock"}},
		{{"(4)Eurodisco"}, {"Disco", "Eurodisco"}},
		{{"(51)(39)"}, {"Techno-Industrial", "Noise"}},
		{{"(RX)(CR)"}, {"Remix", "Cover"}},
		{{"((Parenthetical) Jazz"}, {"(Parenthetical) Jazz"}},
		{{"(Live) Blues"}, {"(Live) Blues"}},
		{{"Rock", "rock", "Rock"}, {"Rock", "rock"}},
		{{"  Drum & Bass ", ""}, {"Drum & Bass"}},
		{{"255", "Pop"}, {"Pop"}},
		{{"1990"}, {"1990"}},
		{{"Rock'n'Roll", "Musique concr\xC3\xA8te"}, {"Rock'n'Roll", "Musique concr\xC3\xA8te"}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(GenreNormalizer::Normalize(c.raw), c.names) << c.raw.front();
}

TEST(AttributeText, CutsOnlyAtCharacterBoundaries)
{
	// The limit counts bytes, not characters, and cut tells whether text was lost to it.
	struct Case {
		std::string text;
		size_t limit;
		std::string kept;
		bool cut;
	};
	// With limit 3, the four bytes of ab plus é would end inside é, so Clip goes back to ab; limit
	// 4 keeps the whole. The euro literal is split in two because a b directly after the hex
	// escape would be read as one more hex digit.
	const Case cases[] = {
		{"Rock", 4, "Rock", false}, {"Rocks", 4, "Rock", true},
		{"ab\xC3\xA9", 3, "ab", true},  // é would be split
		{"ab\xC3\xA9", 4, "ab\xC3\xA9", false},
		{"a\xE2\x82\xAC"
		 "b",
			3, "a", true},                    // €
		{"a\xF0\x9F\x8E\xB8", 4, "a", true},  // 🎸
		{"a\xF0\x9F\x8E\xB8z", 5, "a\xF0\x9F\x8E\xB8", true},
		{std::string("Pop\0Junk", 8), 255, "Pop", false},  // the value ends at a zero byte
	};
	for (const Case& c : cases) {
		// Starts as the opposite of the expected answer, so Clip must set the flag in both cases;
		// one that wrote it only on a cut would fail here.
		bool cut = !c.cut;
		EXPECT_EQ(AttributeText::Clip(c.text, c.limit, &cut), c.kept) << c.text;
		EXPECT_EQ(cut, c.cut) << c.text;
	}
}

class TagFiles : public ::testing::Test {
protected:
	std::string Path(const std::string& name) { return fHome.MakeDir("music") + "/" + name; }

	// Reads the file through TagReader and compares bytes and modification time from before and
	// after. The checks are EXPECTs because ASSERT cannot be used in a function that returns a
	// value; after a failed read the caller still gets an info to look at.
	TrackInfo ReadUnchanged(const std::string& path)
	{
		struct stat before, after;
		EXPECT_EQ(stat(path.c_str(), &before), 0);
		std::string bytes = ReadWholeFile(path);
		TrackInfo info;
		std::string error;
		EXPECT_EQ(TagReader::Read(path, info, error), TagReader::kAudio) << path << error;
		EXPECT_EQ(stat(path.c_str(), &after), 0);
		// Rewriting the same bytes would pass the content comparison but move the mtime, so both
		// its parts are compared. The access time is left out, as reading may change it.
		EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
		EXPECT_EQ(before.st_mtime, after.st_mtime);
		EXPECT_EQ(ReadWholeFile(path), bytes) << "reading changed " << path;
		return info;
	}

	TempHome fHome;
};

TEST_F(TagFiles, ReadsGenreOfEveryFormat)
{
	struct Case {
		std::string name;
		std::string genre;
		const char* mime;
	};
	std::vector<Case> cases;
	// Writes one MP3 and records what to expect of it, so a file and its table row cannot drift
	// apart. An empty tag or v1 leaves that tag out.
	auto mp3 = [&](const std::string& name, const std::string& tag, const std::string& v1,
				   const std::string& genre) {
		F::WriteMp3(Path(name), tag, 40, v1);
		cases.push_back({name, genre, "audio/mpeg"});
	};
	mp3("v23-ref.mp3", F::Id3v2(3, {{"TCON", {"(17)"}}}), "", "Rock");
	mp3("v23-text.mp3", F::Id3v2(3, {{"TCON", {"Drum & Bass"}}}), "", "Drum & Bass");
	mp3("v24-number.mp3", F::Id3v2(4, {{"TCON", {"8"}}}), "", "Jazz");
	mp3("v1-only.mp3", "", F::Id3v1("T", "A", "B", 1999, 3, 0), "Blues");
	// The ID3v2 tag is there but has no genre, so the value must come from the ID3v1 tag, whose
	// genre 13 is Pop.
	mp3("v2-without-genre.mp3", F::Id3v2(4, {{"TIT2", {"x"}}}), F::Id3v1("T", "A", "B", 0, 0, 13),
		"Pop");

	F::MakeFlac(Path("a.flac"), {"GENRE=Chiptune"});
	cases.push_back({"a.flac", "Chiptune", "audio/flac"});
	F::MakeOgg(Path("a.ogg"), {"GENRE=rock"});
	cases.push_back({"a.ogg", "rock", "audio/x-vorbis+ogg"});
	F::MakeWav(Path("a.wav"), "Ambient");
	cases.push_back({"a.wav", "Ambient", "audio/x-wav"});
	F::MakeAiff(Path("a.aiff"), "Tango");
	cases.push_back({"a.aiff", "Tango", "audio/x-aiff"});

	F::WriteM4a(Path("a.m4a"), {"Trip-Hop"});
	cases.push_back({"a.m4a", "Trip-Hop", "audio/mp4"});
	F::WriteOpus(Path("a.opus"), {"GENRE=Synthpop"});
	cases.push_back({"a.opus", "Synthpop", "audio/x-opus+ogg"});

	for (const Case& c : cases) {
		TrackInfo info = ReadUnchanged(Path(c.name));
		// An ASSERT, because front() on an empty list is undefined; the first file without a genre
		// therefore ends the whole test.
		ASSERT_FALSE(info.genres.empty()) << c.name;
		EXPECT_EQ(info.genres.front(), c.genre) << c.name;
		EXPECT_EQ(info.mimeType, c.mime) << c.name;
		EXPECT_GE(info.lengthSeconds, 0) << c.name;
	}
}

TEST_F(TagFiles, MultiGenreTagsKeepTheirOrder)
{
	// The number in the middle is resolved in its place: 17 becomes Rock between the two texts and
	// is not moved or dropped.
	F::WriteMp3(Path("list.mp3"), F::Id3v2(4, {{"TCON", {"Trip-Hop", "17", "Ambient"}}}));
	F::WriteMp3(Path("refined.mp3"), F::Id3v2(3, {{"TCON", {"(4)Eurodisco"}}}));
	F::MakeFlac(Path("list.flac"), {"GENRE=Folk", "GENRE=Blues"});
	// The third entry repeats the first exactly and is dropped, while jazz differs in case and
	// stays.
	F::MakeOgg(Path("list.ogg"), {"GENRE=Jazz", "GENRE=jazz", "GENRE=Jazz"});

	EXPECT_EQ(ReadUnchanged(Path("list.mp3")).genres, (Strings{"Trip-Hop", "Rock", "Ambient"}));
	EXPECT_EQ(ReadUnchanged(Path("refined.mp3")).genres, (Strings{"Disco", "Eurodisco"}));
	EXPECT_EQ(ReadUnchanged(Path("list.flac")).genres, (Strings{"Folk", "Blues"}));
	EXPECT_EQ(ReadUnchanged(Path("list.ogg")).genres, (Strings{"Jazz", "jazz"}));
	F::WriteM4a(Path("list.m4a"), {"Pop", "Soul"});
	F::WriteOpus(Path("list.opus"), {"GENRE=Ska", "GENRE=Dub"});
	EXPECT_EQ(ReadUnchanged(Path("list.m4a")).genres, (Strings{"Pop", "Soul"}));
	EXPECT_EQ(ReadUnchanged(Path("list.opus")).genres, (Strings{"Ska", "Dub"}));
}

TEST_F(TagFiles, Utf8TextsSurviveEveryEncoding)
{
	const std::string genre = "M\xC3\xBAsica Popular Brasileira";  // Música
	const std::string artist = "Bj\xC3\xB6rk \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC";
	// ID3v2.3 has no UTF-8 text encoding and version 2.4 does, so the same strings pass through
	// two encodings here. The artist has characters outside Latin-1, which rules out the one-byte
	// encoding.
	F::WriteMp3(Path("utf16.mp3"), F::Id3v2(3, {{"TCON", {genre}}, {"TPE1", {artist}}}));
	F::WriteMp3(Path("utf8.mp3"), F::Id3v2(4, {{"TCON", {genre}}, {"TPE1", {artist}}}));
	F::MakeOgg(Path("utf8.ogg"), {"GENRE=" + genre, "ARTIST=" + artist});
	for (const char* name : {"utf16.mp3", "utf8.mp3", "utf8.ogg"}) {
		TrackInfo info = ReadUnchanged(Path(name));
		EXPECT_EQ(info.genres, Strings{genre}) << name;
		EXPECT_EQ(info.artist, artist) << name;
	}
}

TEST_F(TagFiles, ReadsTextsAndNumbers)
{
	F::WriteMp3(Path("full.mp3"),
		F::Id3v2(4,
			{{"TIT2", {"Song"}}, {"TPE1", {"Band"}}, {"TALB", {"Record"}}, {"TRCK", {"7/12"}},
				{"TDRC", {"2004-05-01"}}, {"TCON", {"Rock"}}}),
		120);
	TrackInfo info = ReadUnchanged(Path("full.mp3"));
	EXPECT_EQ(info.title, "Song");
	EXPECT_EQ(info.artist, "Band");
	EXPECT_EQ(info.album, "Record");
	// Only the leading number of 7/12 and the year of 2004-05-01 are kept.
	EXPECT_EQ(info.track, 7);
	EXPECT_EQ(info.year, 2004);
	EXPECT_EQ(info.bitrate, 128);
	// 120 * 1152 / 44100 is about 3.13, and the length is in whole seconds.
	EXPECT_EQ(info.lengthSeconds, 3);  // 120 frames of 1152 samples at 44.1 kHz
}

TEST_F(TagFiles, OnlyRealAudioCountsAsAudio)
{
	std::string garbage(5000, '\0');
	// The same bytes on every run. The remainder is at most 250, so no byte is 0xFF and the filler
	// cannot contain an MPEG frame sync by chance.
	for (size_t i = 0; i < garbage.size(); i++)
		garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
	struct Case {
		std::string name;
		std::string bytes;
	};
	// Each case has a name, a signature or a tag that suggests audio, but no usable stream behind
	// it. Strings with zero bytes that matter are built with an explicit length, since a plain
	// literal would end at the first one.
	const Case cases[] = {
		{"notes.mp3", "Just some text that is not audio.\n"},
		{"empty.mp3", ""},
		{"noise.mp3", garbage},
		{"one-sync.mp3", std::string("\xFF\xFB\x90\x00", 4) + garbage},
		{"tag-only.mp3", F::Id3v2(3, {{"TCON", {"Rock"}}}) + garbage},
		{"fake.ogg", "OggS" + garbage},
		{"fake.flac", "fLaC"},
		{"fake.wav", "RIFF\x10\0\0\0WAVEjunkjunk"},
		// An archive that stores an MP3: TagLib's MPEG reader finds its frames and
		// reports 44.1 kHz stereo audio, but the file is no audio file.
		{"album.zip",
			std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + "album/01.mp3" + F::MpegFrames(5)
				+ "PK\x01\x02" + std::string(40, '\x22')},
	};
	for (const Case& c : cases) {
		F::WriteBytes(Path(c.name), c.bytes);
		TrackInfo info;
		std::string error;
		EXPECT_EQ(TagReader::Read(Path(c.name), info, error), TagReader::kNotAudio) << c.name;
		// Rejected files are held to the same rule as audio: their bytes stay as they were.
		EXPECT_EQ(ReadWholeFile(Path(c.name)), c.bytes) << c.name;
	}

	// Content decides, not the name: an MP3 called .txt is audio, and so is one with junk
	// between its tag and its first frame.
	F::WriteMp3(Path("really-audio.txt"), "");
	EXPECT_EQ(AudioSniffer::Detect(Path("really-audio.txt")), AudioFormat::kMpeg);
	// The ten frames start 300 bytes after the tag, so detection has to search on past the tag's
	// end. In one-sync.mp3 a single frame header followed by filler was not enough.
	F::WriteBytes(Path("junk-after-tag.mp3"),
		F::Id3v2(3, {{"TCON", {"Rock"}}}) + std::string(300, 'j') + F::MpegFrames(10));
	EXPECT_EQ(AudioSniffer::Detect(Path("junk-after-tag.mp3")), AudioFormat::kMpeg);
}

}  // namespace
