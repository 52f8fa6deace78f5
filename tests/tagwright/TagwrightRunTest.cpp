// Whole runs of tagwright on generated libraries: attributes on the files, indexes on the
// volume, queries finding the files, re-runs that touch nothing, and the files it must not
// write to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <fstream>
#include <map>
#include <set>

#include <Entry.h>
#include <Errors.h>
#include <Node.h>
#include <Query.h>
#include <Volume.h>
#include <fs_index.h>
#include <fs_info.h>

#include "AttributeWriter.h"
#include "AudioFixtures.h"
#include "FileStamp.h"
#include "Reindex.h"
#include "Tagwright.h"
#include "TempHome.h"

// POSIX leaves this declaration to the program. CommandLine passes it to posix_spawn, so the
// spawned tool gets this process's environment.
extern char** environ;

namespace {

using F = AudioFixtures;

// What one run left behind: its exit status, the text of both streams and its counters.
struct Output {
	int status = 0;
	std::string out;
	std::string err;
	Tagwright::Totals totals;
};

// Returns all that was written to the stream and closes it, which also deletes a tmpfile. It can
// be called only once for each stream.
std::string Drain(FILE* file)
{
	std::string text;
	// Goes back to the start, and also makes the switch from writing to reading that an update
	// stream needs in between.
	rewind(file);
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
		text.append(buffer, n);
	fclose(file);
	return text;
}

// The raw bytes of user.NAME, as getfattr would see them; "<none>" when absent.
std::string RawAttr(const std::string& path, const std::string& name)
{
	std::string key = "user." + name;
	// A null buffer of size 0 asks only for the length. A negative answer covers an absent
	// attribute and an unreadable file alike; an empty attribute gives 0 and so an empty string.
	ssize_t size = getxattr(path.c_str(), key.c_str(), nullptr, 0);
	if (size < 0)
		return "<none>";
	std::string value(static_cast<size_t>(size), '\0');
	getxattr(path.c_str(), key.c_str(), value.data(), value.size());
	return value;
}

// The type stored with the attribute, or 0 when it has none to report, which then fails the
// comparison with the expected type.
type_code AttrType(const std::string& path, const char* name)
{
	BNode node(path.c_str());
	attr_info info;
	if (node.GetAttrInfo(name, &info) != B_OK)
		return 0;
	return info.type;
}

int32 Int32Attr(const std::string& path, const char* name)
{
	BNode node(path.c_str());
	int32 value = -1;
	// The full four bytes must come back under the int32 type. If the read fails, the check is
	// recorded with path and name, and the caller normally sees the -1 set above.
	EXPECT_EQ(node.ReadAttr(name, B_INT32_TYPE, 0, &value, sizeof(value)),
		static_cast<ssize_t>(sizeof(value)))
		<< path << " " << name;
	return value;
}

// Text attributes are stored with their terminator, so Rock is compared as five bytes; a value
// written without the zero byte would not match.
std::string S(const char* text)
{
	return std::string(text, strlen(text) + 1);  // with the terminating zero byte
}

// Writing an attribute moves a file's ctime and leaves its mtime, while writing content moves
// both. Comparing the two shows that neither happened.
struct Times {
	timespec mtime;
	timespec ctime;
	bool operator==(const Times& o) const
	{
		return mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec
			&& ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
	}
};

Times TimesOf(const std::string& path)
{
	struct stat st;
	EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
	return {st.st_mtim, st.st_ctim};
}

class TagwrightRun : public ::testing::Test {
protected:
	void SetUp() override
	{
		fMusic = fHome.MakeDir("home/Music");
		// Puts the whole temporary home in the volume table, so files below it can be indexed and
		// queried. FileOutsideEveryVolume replaces this table with a narrower one.
		fHome.WriteFile("home/.config/bekit/volumes", fHome.Home() + "\n");
	}

	// Gives the full path of a name below the music directory and creates the directories leading
	// to it.
	std::string Path(const std::string& name)
	{
		std::string path = fMusic + "/" + name;
		size_t slash = path.rfind('/');
		// MakeDir takes a path relative to the root: with root /t and name a/rock.mp3, the part
		// after the root up to the last slash is home/Music/a.
		fHome.MakeDir(path.substr(fHome.Root().size() + 1, slash - fHome.Root().size() - 1));
		return path;
	}

	// Runs tagwright inside the test process: parses the arguments as a command line would be,
	// captures both streams in temporary files and reads them back after Run. The arguments come
	// without the program name.
	Output RunTagwright(std::vector<std::string> args, bool terminal = false)
	{
		args.insert(args.begin(), "tagwright");
		// These pointers lead into the strings of args, so args must not change again until
		// parsing is done.
		std::vector<char*> argv;
		for (std::string& a : args)
			argv.push_back(a.data());
		Tagwright::Options options;
		std::string error;
		EXPECT_TRUE(
			Tagwright::ParseArguments(static_cast<int>(argv.size()), argv.data(), options, error))
			<< error;
		// Set after parsing, because the output goes to temporary files here; the tests decide by
		// this flag whether a run acts as on a terminal.
		options.progress = terminal;
		FILE* out = tmpfile();
		FILE* err = tmpfile();
		Output result;
		Tagwright run(options, out, err);
		result.status = run.Run();
		result.totals = run.Result();
		result.out = Drain(out);
		result.err = Drain(err);
		return result;
	}

	// Paths a query finds on the home's volume, sorted.
	std::set<std::string> Query(const std::string& predicate)
	{
		// The query runs on the volume that holds the music directory, which must be in the volume
		// table to know queries.
		BVolume volume(dev_for_path(fMusic.c_str()));
		EXPECT_TRUE(volume.KnowsQuery());
		BQuery query;
		EXPECT_EQ(query.SetVolume(&volume), B_OK);
		EXPECT_EQ(query.SetPredicate(predicate.c_str()), B_OK);
		EXPECT_EQ(query.Fetch(), B_OK) << predicate;
		// A set, so the tests do not depend on the order in which the query returns its results.
		std::set<std::string> found;
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK)
			found.insert(query.bekit_LastPath());
		return found;
	}

	TempHome fHome;
	std::string fMusic;
};

TEST_F(TagwrightRun, WritesEveryFormatsAttributesWithoutTouchingTheAudio)
{
	F::WriteMp3(Path("a/rock.mp3"),
		F::Id3v2(3,
			{{"TCON", {"(17)"}}, {"TIT2", {"Song"}}, {"TPE1", {"Band"}}, {"TALB", {"Record"}},
				{"TRCK", {"7/12"}}, {"TYER", {"2004"}}}),
		120);
	F::WriteMp3(Path("a/v1.mp3"), "", 40, F::Id3v1("Old", "Someone", "Tape", 1987, 2, 8));
	F::MakeFlac(Path("b/x.flac"), {"GENRE=Drum & Bass", "GENRE=Jungle"});
	F::MakeOgg(Path("b/x.ogg"), {"GENRE=rock"});
	F::MakeWav(Path("b/c/x.wav"), "Chiptune");
	F::MakeAiff(Path("b/c/x.aiff"), "Tango");
	F::WriteM4a(Path("b/c/x.m4a"), {"Pop"});
	F::WriteOpus(Path("b/c/x.opus"), {"GENRE=Ska"});

	// Taken before the run, to show afterwards that the content and mtime of each file survived
	// the writing of its attributes.
	std::map<std::string, std::string> bytes;
	std::map<std::string, Times> times;
	for (const char* name : {"a/rock.mp3", "a/v1.mp3", "b/x.flac", "b/x.ogg", "b/c/x.wav",
			 "b/c/x.aiff", "b/c/x.m4a", "b/c/x.opus"}) {
		bytes[name] = ReadWholeFile(Path(name));
		times[name] = TimesOf(Path(name));
	}

	Output run = RunTagwright({"-r", fMusic});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.totals.tagged, 8);
	EXPECT_EQ(run.totals.failed, 0);
	EXPECT_NE(run.out.find("8 tagged, 0 unchanged, 0 skipped as not audio, 0 failed"),
		std::string::npos)
		<< run.out;

	struct Expect {
		const char* name;
		const char* genre;
		const char* mime;
	};
	const Expect expected[] = {
		{"a/rock.mp3", "Rock", "audio/mpeg"},
		{"a/v1.mp3", "Jazz", "audio/mpeg"},
		{"b/x.flac", "Drum & Bass", "audio/flac"},
		{"b/x.ogg", "rock", "audio/x-vorbis+ogg"},
		{"b/c/x.wav", "Chiptune", "audio/x-wav"},
		{"b/c/x.aiff", "Tango", "audio/x-aiff"},
		{"b/c/x.m4a", "Pop", "audio/mp4"},
		{"b/c/x.opus", "Ska", "audio/x-opus+ogg"},
	};
	// Compares the raw bytes as well as the type: a query needs the right type code, and the raw
	// value shows the terminator that ReadAttr alone would not point out.
	for (const Expect& e : expected) {
		std::string path = Path(e.name);
		EXPECT_EQ(RawAttr(path, "Audio:Genre"), S(e.genre)) << e.name;
		EXPECT_EQ(AttrType(path, "Audio:Genre"), B_STRING_TYPE) << e.name;
		EXPECT_EQ(RawAttr(path, "BEOS:TYPE"), S(e.mime)) << e.name;
		EXPECT_EQ(AttrType(path, "BEOS:TYPE"), B_MIME_STRING_TYPE) << e.name;
		EXPECT_EQ(AttrType(path, "Audio:Length"), B_INT32_TYPE) << e.name;
		EXPECT_EQ(ReadWholeFile(path), bytes[e.name]) << "audio data or tags changed: " << e.name;
		// Only the mtime is compared here, since writing attributes necessarily moves the ctime.
		EXPECT_EQ(TimesOf(path).mtime.tv_nsec, times[e.name].mtime.tv_nsec) << e.name;
		EXPECT_EQ(TimesOf(path).mtime.tv_sec, times[e.name].mtime.tv_sec) << e.name;
	}

	std::string rock = Path("a/rock.mp3");
	EXPECT_EQ(RawAttr(rock, "Audio:Title"), S("Song"));
	EXPECT_EQ(RawAttr(rock, "Audio:Artist"), S("Band"));
	EXPECT_EQ(RawAttr(rock, "Audio:Album"), S("Record"));
	// The bitrate is stored as text with its unit, unlike track, year and length, which are int32.
	EXPECT_EQ(RawAttr(rock, "Audio:Bitrate"), S("128 kbit"));
	EXPECT_EQ(AttrType(rock, "Audio:Track"), B_INT32_TYPE);
	EXPECT_EQ(Int32Attr(rock, "Audio:Track"), 7);
	EXPECT_EQ(Int32Attr(rock, "Audio:Year"), 2004);
	EXPECT_EQ(Int32Attr(rock, "Audio:Length"), 3);
	EXPECT_EQ(Int32Attr(Path("a/v1.mp3"), "Audio:Year"), 1987);
}

TEST_F(TagwrightRun, CreatesIndexesSoQueriesFindTheFiles)
{
	const std::string utf8 = "M\xC3\xBAsica \xC3\x89tnica";
	F::WriteMp3(Path("Rock.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	F::WriteMp3(Path("rock-lower.mp3"), F::Id3v2(4, {{"TCON", {"rock"}}}));
	F::WriteMp3(Path("quote.mp3"), F::Id3v2(4, {{"TCON", {"Rock'n'Roll"}}}));
	F::WriteMp3(Path("star.mp3"), F::Id3v2(4, {{"TCON", {"Rock*"}}}));
	F::MakeOgg(Path("utf8.ogg"), {"GENRE=" + utf8});
	F::MakeFlac(Path("utf8.flac"), {"GENRE=" + utf8});
	dev_t device = dev_for_path(fMusic.c_str());
	index_info info;
	// Without this the later checks would prove nothing: the index must come from the run itself.
	ASSERT_NE(fs_stat_index(device, "Audio:Genre", &info), B_OK) << "index before the run";

	Output run = RunTagwright({fMusic});
	ASSERT_EQ(run.status, 0) << run.err;
	ASSERT_EQ(fs_stat_index(device, "Audio:Genre", &info), B_OK);
	EXPECT_EQ(info.type, B_STRING_TYPE);
	for (const char* name : {"Audio:Artist", "Audio:Album", "Audio:Title"}) {
		ASSERT_EQ(fs_stat_index(device, name, &info), B_OK) << name;
		EXPECT_EQ(info.type, B_STRING_TYPE) << name;
	}
	for (const char* name : {"Audio:Year", "Audio:Track", "Audio:Length"}) {
		ASSERT_EQ(fs_stat_index(device, name, &info), B_OK) << name;
		EXPECT_EQ(info.type, B_INT32_TYPE) << name;
	}

	using Set = std::set<std::string>;
	// Matching is exact and depends on case, so Rock and rock each find only their own file.
	EXPECT_EQ(Query("('Audio:Genre'='Rock')"), Set{Path("Rock.mp3")});
	EXPECT_EQ(Query("('Audio:Genre'='rock')"), Set{Path("rock-lower.mp3")});
	// The doubled backslash puts one into the predicate, where it keeps the quote from ending the
	// string. In the next query it makes the star an ordinary character instead of a wildcard.
	EXPECT_EQ(Query("('Audio:Genre'='Rock\\'n\\'Roll')"), Set{Path("quote.mp3")});
	EXPECT_EQ(Query("('Audio:Genre'='Rock\\*')"), Set{Path("star.mp3")});
	EXPECT_EQ(Query("('Audio:Genre'='" + utf8 + "')"), (Set{Path("utf8.ogg"), Path("utf8.flac")}));
	// The unescaped star matches any genre, so all six files must be in the index.
	EXPECT_EQ(Query("('Audio:Genre'='*')").size(), 6u);
	EXPECT_EQ(Query("(Audio:Length>=0)").size(), 6u);
}

TEST_F(TagwrightRun, UnchangedRerunRewritesNothing)
{
	F::WriteMp3(Path("one.mp3"), F::Id3v2(4, {{"TCON", {"Blues"}}, {"TDRC", {"1999"}}}));
	F::MakeFlac(Path("two.flac"), {"GENRE=Folk", "TRACKNUMBER=3"});
	F::WriteBytes(Path("notes.txt"), "not audio\n");
	ASSERT_EQ(RunTagwright({fMusic}).totals.tagged, 2);
	// Taken after the first run, whose attribute writes moved the ctime; the second run must leave
	// both times as they are here.
	Times one = TimesOf(Path("one.mp3"));
	Times two = TimesOf(Path("two.flac"));
	usleep(20000);  // a rewrite would now show in the ctime

	Output again = RunTagwright({fMusic});
	EXPECT_EQ(again.totals.tagged, 0);
	EXPECT_EQ(again.totals.unchanged, 2);
	EXPECT_EQ(again.totals.notAudio, 1);
	// Even setting an attribute to its present value would move the ctime, so equal times show
	// that nothing was written at all.
	EXPECT_TRUE(TimesOf(Path("one.mp3")) == one) << "ctime changed on an unchanged re-run";
	EXPECT_TRUE(TimesOf(Path("two.flac")) == two);

	// A retagged file is written again, and the index follows the new value.
	F::WriteMp3(Path("one.mp3"), F::Id3v2(4, {{"TCON", {"Soul"}}, {"TDRC", {"1999"}}}));
	Output retag = RunTagwright({fMusic});
	EXPECT_EQ(retag.totals.tagged, 1);
	EXPECT_EQ(retag.totals.unchanged, 1);
	EXPECT_EQ(Query("('Audio:Genre'='Soul')"), std::set<std::string>{Path("one.mp3")});
	// The old entry must be gone too, or the file would be found under both genres.
	EXPECT_TRUE(Query("('Audio:Genre'='Blues')").empty());
}

TEST_F(TagwrightRun, AReRunSparesWhatItSawAndReadsWhatOthersChanged)
{
	for (const char* name : {"one.mp3", "two.mp3", "three.mp3", "four.mp3"})
		F::WriteMp3(Path(name), F::Id3v2(4, {{"TCON", {"Blues"}}}));
	std::string elsewhere = fHome.MakeDir("home/elsewhere") + "/ska.mp3";
	F::WriteMp3(elsewhere, F::Id3v2(4, {{"TCON", {"Ska"}}}));
	ASSERT_EQ(RunTagwright({fMusic}).totals.tagged, 4);
	ASSERT_EQ(RunTagwright({elsewhere}).totals.tagged, 1);
	Output spared = RunTagwright({fMusic});
	// Spared files are counted among the unchanged ones, so both counters say four.
	EXPECT_EQ(spared.totals.unchanged, 4);
	EXPECT_EQ(spared.totals.spared, 4);

	// Other programs: new content, an attribute set beside tagwright (kept: the tag still
	// says what tagwright wrote), and a file tagged elsewhere moved over one of these (its
	// attributes right, its rows at the old path).
	F::WriteMp3(Path("one.mp3"), F::Id3v2(4, {{"TCON", {"Soul"}}}));
	// Five bytes: the four letters and the terminating zero. This goes around the index, so a
	// later query finds Mine only if the run picks the value up.
	ASSERT_EQ(setxattr(Path("two.mp3").c_str(), "user.Audio:Genre", "Mine", 5, 0), 0);
	// A rename keeps the inode and its attributes, so three.mp3 already says Ska while the index
	// still has what belonged to the replaced file.
	ASSERT_EQ(rename(elsewhere.c_str(), Path("three.mp3").c_str()), 0);
	Output again = RunTagwright({fMusic});
	// The two are one.mp3 with its new tag and three.mp3 with its new file. Only four.mp3 is
	// spared; two.mp3 is looked at, and its hand-set genre stays.
	EXPECT_EQ(again.totals.tagged, 2) << again.err;
	EXPECT_EQ(again.totals.spared, 1);
	EXPECT_NE(again.out.find("1 value set by hand kept"), std::string::npos) << again.out;
	EXPECT_EQ(Query("('Audio:Genre'='Soul')"), std::set<std::string>{Path("one.mp3")});
	EXPECT_EQ(Query("('Audio:Genre'='Blues')"), std::set<std::string>{Path("four.mp3")});
	EXPECT_EQ(Query("('Audio:Genre'='Mine')"), std::set<std::string>{Path("two.mp3")});
	EXPECT_EQ(Query("('Audio:Genre'='Ska')"), std::set<std::string>{Path("three.mp3")});

	// -f reads every file again and takes the tags as the truth.
	Output forced = RunTagwright({"-f", fMusic});
	// With -f the hand-set Mine gives way to the tag's Blues, which is the one tagged file. The
	// other three are read again and found equal, so none counts as spared.
	EXPECT_EQ(forced.totals.unchanged, 3);
	EXPECT_EQ(forced.totals.tagged, 1);
	EXPECT_EQ(forced.totals.spared, 0);
	EXPECT_EQ(Query("('Audio:Genre'='Blues')"),
		(std::set<std::string>{Path("four.mp3"), Path("two.mp3")}));
}

TEST_F(TagwrightRun, FilesStampedByAReindexBeforeTheyWereTaggedAreTagged)
{
	F::WriteMp3(Path("old.mp3"), F::Id3v2(4, {{"TCON", {"Blues"}}}));
	ASSERT_EQ(RunTagwright({"-r", fMusic}).totals.tagged, 1);
	// New files, seen by a reindex (or the keeper, the same walk) before any tagging; its
	// stamps are old enough to be trusted.
	F::WriteMp3(Path("new/one.mp3"), F::Id3v2(4, {{"TCON", {"Ska"}}}));
	F::WriteMp3(Path("new/two.mp3"), F::Id3v2(4, {{"TCON", {"Ska"}}}));
	// usleep takes microseconds, so the margin is divided by 1000; waiting twice the margin puts
	// the new files' times well behind the reindex.
	usleep(2 * bekit::FileStamp::kMargin / 1000);
	ASSERT_EQ(bekit::Reindex(fMusic.c_str(), true), B_OK);

	Output run = RunTagwright({"-r", fMusic});
	// Only the two new files: the stamp a reindex leaves must not pass for a sign that tagwright
	// has read the tags.
	EXPECT_EQ(run.totals.tagged, 2) << run.err;
	EXPECT_EQ(Query("('Audio:Genre'='Ska')"),
		(std::set<std::string>{Path("new/one.mp3"), Path("new/two.mp3")}));
	// What tagwright stamped itself, a later reindex leaves spared.
	ASSERT_EQ(bekit::Reindex(fMusic.c_str(), true), B_OK);
	EXPECT_EQ(RunTagwright({"-r", fMusic}).totals.spared, 3);
}

TEST_F(TagwrightRun, ValuesWrittenBeforeTheIndexExistedAreIndexed)
{
	// Equal values already on the file (put there by another program), but no index yet:
	// the run that creates the index must still bring the file into it.
	std::string path = Path("early.mp3");
	F::WriteMp3(path, F::Id3v2(4, {{"TCON", {"Ska"}}}));
	// Exactly what the run would write, terminator included, so a mere comparison of values would
	// find nothing to do.
	ASSERT_EQ(setxattr(path.c_str(), "user.Audio:Genre", "Ska", 4, 0), 0);

	Output run = RunTagwright({fMusic});
	EXPECT_EQ(run.totals.failed, 0) << run.err;
	EXPECT_EQ(Query("('Audio:Genre'='Ska')"), std::set<std::string>{path});
}

TEST_F(TagwrightRun, NonAudioFilesAreLeftAlone)
{
	std::string noise(3000, '\0');
	// The remainder is at most 252, so no 0xFF occurs and the noise holds no frame sync of its
	// own.
	for (size_t i = 0; i < noise.size(); i++)
		noise[i] = static_cast<char>((i * 31 + 7) % 253);
	const std::string names[] = {"readme.txt", "noise.mp3", "cover.jpg", "album.mp3"};
	F::WriteBytes(Path("readme.txt"), "Liner notes\n");
	// The explicit length keeps the zero bytes of the archive header. Real MPEG frames follow it,
	// so finding frames is not enough to call the file audio.
	F::WriteBytes(Path("album.mp3"),
		std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + "01.mp3" + F::MpegFrames(5) + "PK\x01\x02"
			+ noise);  // an archive holding an MP3
	F::WriteBytes(Path("noise.mp3"), std::string("\xFF\xFB\x90\x00", 4) + noise);
	F::WriteBytes(Path("cover.jpg"), "\xFF\xD8\xFF\xE0" + noise);
	std::map<std::string, Times> before;
	for (const std::string& name : names)
		before[name] = TimesOf(Path(name));

	Output run = RunTagwright({fMusic});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.totals.notAudio, 4);
	EXPECT_EQ(run.totals.tagged, 0);
	for (const std::string& name : names) {
		// With no buffer, listxattr returns the size of the name list; 0 means not a single
		// attribute, not even a type.
		EXPECT_EQ(listxattr(Path(name).c_str(), nullptr, 0), 0) << name << " got attributes";
		EXPECT_TRUE(TimesOf(Path(name)) == before[name]) << name;
	}
}

// Makes a file refuse attribute writes: read-only for an ordinary user, immutable for root
// (who may write to read-only files). Undone on destruction.
class Unwritable {
public:
	explicit Unwritable(const std::string& path) : fPath(path)
	{
		// Only an immutable file refuses its attributes outright: a read-only file of one's
		// own has them kept in the user's index instead. Setting the flag needs root.
		if (geteuid() != 0)
			return;
		int fd = open(path.c_str(), O_RDONLY);
		int flags = 0;
		// The present flags are read first and only one bit is added, so the file's other flags
		// are kept. On a filesystem without these flags the call fails, fOk stays false and the
		// test is skipped.
		if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
			flags |= FS_IMMUTABLE_FL;
			fOk = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
		}
		if (fd >= 0)
			close(fd);
		fImmutable = fOk;
	}
	// Takes the flag off again, because not even root can delete an immutable file. As a local of
	// the test body the lock goes before the fixture and its temporary home.
	~Unwritable()
	{
		if (!fImmutable)
			return;
		int fd = open(fPath.c_str(), O_RDONLY);
		int flags = 0;
		if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
			flags &= ~FS_IMMUTABLE_FL;
			ioctl(fd, FS_IOC_SETFLAGS, &flags);
		}
		if (fd >= 0)
			close(fd);
	}
	bool Ok() const { return fOk; }

private:
	std::string fPath;
	bool fOk = false;
	// Whether the destructor has a flag to clear; false when setting it failed.
	bool fImmutable = false;
};

TEST_F(TagwrightRun, UnwritableFileIsReportedAndTheRunGoesOn)
{
	F::WriteMp3(Path("a.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	F::WriteMp3(Path("b-locked.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	F::WriteMp3(Path("c.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	Unwritable locked(Path("b-locked.mp3"));
	if (!locked.Ok())
		GTEST_SKIP() << "cannot make a file immutable here (needs root)";

	Output run = RunTagwright({fMusic});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.totals.tagged, 2);
	EXPECT_EQ(run.totals.failed, 1);
	// The report names the file first and ends with the system's reason, which is not compared.
	EXPECT_NE(run.err.find(Path("b-locked.mp3") + ": cannot write attributes: "), std::string::npos)
		<< run.err;
	EXPECT_EQ(RawAttr(Path("b-locked.mp3"), "Audio:Genre"), "<none>");
	EXPECT_EQ(RawAttr(Path("c.mp3"), "Audio:Genre"), S("Rock"));
	// The locked file must not appear in the index either, as its attribute was never written.
	EXPECT_EQ(Query("('Audio:Genre'='Rock')"),
		(std::set<std::string>{Path("a.mp3"), Path("c.mp3")}));
}

TEST_F(TagwrightRun, FileOutOfAttributeSpaceFailsAloneAndIndexStaysWhole)
{
	// ext4 keeps all of a file's attributes in one block: a file whose block is nearly
	// full fails part-way through its writes. The files tagged before it in the same run
	// must keep their index entries, the files after it must get theirs.
	F::WriteMp3(Path("a.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	F::WriteMp3(Path("b-full.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}, {"TIT2", {"Long"}}}));
	F::WriteMp3(Path("c.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	// Fill the attribute block, then the room left inside the inode, so that the first
	// (indexed) write already fails.
	std::string filler(8192, 'x');
	size_t block = filler.size();
	// Tries ever smaller values in steps of four until one is accepted, so on leaving the loop
	// block is the largest size that fitted and the filler is in place.
	while (block > 64
		&& setxattr(Path("b-full.mp3").c_str(), "user.filler", filler.data(), block, 0) != 0)
		block -= 4;
	// If the very first size was accepted there is no limit to run into, and at 64 or less nothing
	// useful could be stored; in both cases the test cannot set up its condition.
	if (block <= 64 || block == filler.size())
		GTEST_SKIP() << "attribute space here is not limited like ext4's";
	// The same search from 256 bytes down takes up what is left, ending at the first size that is
	// accepted.
	for (size_t inode = 256; inode > 0; inode -= 4)
		if (setxattr(Path("b-full.mp3").c_str(), "user.f", filler.data(), inode, 0) == 0)
			break;

	Output run = RunTagwright({fMusic});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.totals.failed, 1);
	EXPECT_EQ(run.totals.tagged, 2);
	EXPECT_NE(run.err.find(Path("b-full.mp3") + ": cannot write Audio:Genre: "), std::string::npos)
		<< run.err;
	std::set<std::string> rock = Query("('Audio:Genre'='Rock')");
	EXPECT_EQ(rock.count(Path("a.mp3")), 1u);
	EXPECT_EQ(rock.count(Path("c.mp3")), 1u);
	EXPECT_EQ(Query("('Audio:Length'>=0)").count(Path("a.mp3")), 1u);
}

TEST_F(TagwrightRun, FailuresAmidManyFilesAreReportedInOrderAndCostNoOtherEntry)
{
	// More files than are written at once, some failing before their first write
	// (immutable) and one part-way through (its attribute space full): the reports come in
	// the files' order, and every other file has all of its index entries.
	const int kFiles = 90;
	// Zero-padded, so that sorting by name gives the order of the numbers: 009 comes before 010.
	auto name = [](int i) {
		char text[16];
		snprintf(text, sizeof text, "%03d.mp3", i);
		return std::string(text);
	};
	// Tracks start at 1, so the later query for tracks of at least 1 covers file 0 as well.
	for (int i = 0; i < kFiles; i++)
		F::WriteMp3(Path(name(i)),
			F::Id3v2(4, {{"TCON", {"Rock"}}, {"TRCK", {std::to_string(i + 1)}}}), 3);
	const std::vector<int> locked = {17, 18, 70};
	// Held by pointer, because a growing vector would copy the locks and destroy the old ones, and
	// each destructor would clear its file's flag.
	std::vector<std::unique_ptr<Unwritable>> locks;
	for (int i : locked) {
		locks.push_back(std::make_unique<Unwritable>(Path(name(i))));
		if (!locks.back()->Ok())
			GTEST_SKIP() << "cannot make a file immutable here (needs root)";
	}
	// The attribute block of 40 is full and its inode has room for one value only.
	const int kFull = 40;
	std::string filler(8192, 'x');
	size_t block = filler.size();
	while (block > 64
		&& setxattr(Path(name(kFull)).c_str(), "user.filler", filler.data(), block, 0) != 0)
		block -= 4;
	if (block <= 64 || block == filler.size())
		GTEST_SKIP() << "attribute space here is not limited like ext4's";
	for (size_t inode = 256; inode > 0; inode -= 4)
		if (setxattr(Path(name(kFull)).c_str(), "user.f", filler.data(), inode, 0) == 0)
			break;
	// Gives back the room just filled and takes at most 40 bytes of it again. That leaves space
	// for a first attribute, so this file fails between its writes and not before them.
	removexattr(Path(name(kFull)).c_str(), "user.f");
	for (size_t inode = 40; inode > 0; inode -= 4)
		if (setxattr(Path(name(kFull)).c_str(), "user.f", filler.data(), inode, 0) == 0)
			break;

	Output run = RunTagwright({fMusic});
	EXPECT_EQ(run.status, 1);
	// Three immutable files and the full one.
	EXPECT_EQ(run.totals.failed, 4);
	EXPECT_EQ(run.totals.tagged, kFiles - 4);
	size_t previous = 0;
	for (int i : {17, 18, kFull, 70}) {
		size_t at = run.err.find(Path(name(i)) + ": cannot write ");
		// An ASSERT, because npos is the largest size_t and would break the comparison of
		// positions that follows.
		ASSERT_NE(at, std::string::npos) << name(i) << "\n" << run.err;
		EXPECT_GE(at, previous) << name(i) << " reported out of order:\n" << run.err;
		previous = at;
	}
	std::set<std::string> tagged;
	for (int i = 0; i < kFiles; i++)
		if (i != kFull && std::find(locked.begin(), locked.end(), i) == locked.end())
			tagged.insert(Path(name(i)));
	// Compared as whole sets, so a lost entry and a leftover entry of a failed file both show. The
	// track and length queries repeat this for attributes other than the genre.
	EXPECT_EQ(Query("('Audio:Genre'='Rock')"), tagged);
	EXPECT_EQ(Query("('Audio:Track'>=1)"), tagged);
	EXPECT_EQ(Query("('Audio:Length'>=0)"), tagged);
}

TEST_F(TagwrightRun, MissingPathIsNamedAndOthersAreTagged)
{
	F::WriteMp3(Path("a.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	ASSERT_EQ(symlink("a.mp3", Path("alias.mp3").c_str()), 0);
	// A file named twice, and reached again through a link, counts once.
	Output run = RunTagwright({fMusic + "/gone.mp3", Path("a.mp3"), fMusic, Path("a.mp3")});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.totals.tagged, 1);
	EXPECT_EQ(run.totals.unchanged, 0);
	EXPECT_EQ(run.totals.failed, 1);
	EXPECT_NE(run.err.find(fMusic + "/gone.mp3: "), std::string::npos) << run.err;
}

// What a walk checked is what gets written: a link out of the tree is named and skipped,
// and a file swapped for a link after the walk is not written through.
TEST_F(TagwrightRun, NothingOutsideTheTreeIsWrittenThroughALink)
{
	std::string tag = F::Id3v2(4, {{"TCON", {"Rock"}}});
	std::string outside = fHome.WriteFile("elsewhere/other.mp3");
	F::WriteMp3(outside, tag);
	F::WriteMp3(Path("a.mp3"), tag);
	ASSERT_EQ(symlink(outside.c_str(), Path("away.mp3").c_str()), 0);
	Output run = RunTagwright({"-r", fMusic});
	// The link that was not followed is enough to make the exit status 1, although a.mp3 is
	// tagged.
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.totals.tagged, 1);
	EXPECT_NE(run.err.find(fMusic + "/away.mp3: a symbolic link to " + outside + ", outside "
				  + fMusic + ": not followed"),
		std::string::npos)
		<< run.err;
	EXPECT_EQ(RawAttr(outside, "Audio:Genre"), "<none>");

	std::string swapped = Path("swapped.mp3");
	F::WriteMp3(swapped, tag);
	// Stands for what the walk saw: the device and inode of the real file, taken before the path
	// is turned into a link.
	struct stat walked;
	ASSERT_EQ(stat(swapped.c_str(), &walked), 0);
	ASSERT_EQ(unlink(swapped.c_str()), 0);
	ASSERT_EQ(symlink(outside.c_str(), swapped.c_str()), 0);
	AttributeWriter::Expected expected{walked.st_dev, walked.st_ino};
	std::vector<std::string> changed;
	std::string error;
	// Calls the writer directly, since the swap has to happen between walk and write. The path now
	// leads to another inode than the expected one, so Apply must refuse.
	EXPECT_EQ(AttributeWriter::Apply(swapped, nullptr, {{"Audio:Genre", B_STRING_TYPE, S("Rock")}},
				  AttributeWriter::Mode{}, changed, error, &expected),
		AttributeWriter::kFailed);
	EXPECT_NE(error.find("not written"), std::string::npos) << error;
	EXPECT_EQ(RawAttr(outside, "Audio:Genre"), "<none>");
}

TEST_F(TagwrightRun, FileOutsideEveryVolumeIsTaggedWithOneWarning)
{
	// Replaces the table from SetUp: only the indexed directory is a volume now, and loose lies
	// outside it.
	fHome.WriteFile("home/.config/bekit/volumes", fMusic + "/indexed\n");
	F::WriteMp3(Path("indexed/a.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	F::WriteMp3(Path("loose/b.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	F::WriteMp3(Path("loose/c.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	Output run = RunTagwright({"-r", fMusic});
	// Being outside a volume brings a warning but is no failure: the attributes are written all
	// the same.
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.totals.tagged, 3);
	EXPECT_EQ(RawAttr(Path("loose/c.mp3"), "Audio:Genre"), S("Rock"));
	size_t warning = run.err.find("not on a volume of the volume table");
	EXPECT_NE(warning, std::string::npos) << run.err;
	// Searching on from just after the first match shows that the two loose files share one
	// warning.
	EXPECT_EQ(run.err.find("not on a volume", warning + 1), std::string::npos) << run.err;
	// The Query helper asks for the volume of the music directory, which the table no longer
	// lists, so the query is set up here on a path inside the volume.
	BVolume volume(dev_for_path(Path("indexed/a.mp3").c_str()));
	BQuery query;
	ASSERT_EQ(query.SetVolume(&volume), B_OK);
	ASSERT_EQ(query.SetPredicate("('Audio:Genre'='Rock')"), B_OK);
	ASSERT_EQ(query.Fetch(), B_OK);
	entry_ref ref;
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	EXPECT_STREQ(query.bekit_LastPath(), Path("indexed/a.mp3").c_str());
	EXPECT_NE(query.GetNextRef(&ref), B_OK);
}

TEST_F(TagwrightRun, DryRunShowsWhatWouldBeWrittenAndWritesNothing)
{
	F::WriteMp3(Path("list.mp3"), F::Id3v2(4, {{"TCON", {"Trip-Hop", "Ambient"}}}));
	Output run = RunTagwright({"-n", fMusic});
	EXPECT_EQ(run.status, 0);
	// A dry run counts the files it would have tagged.
	EXPECT_EQ(run.totals.tagged, 1);
	EXPECT_NE(run.out.find(Path("list.mp3")
				  + "\n  Audio:Genre = \"Trip-Hop\"  (not written: "
					"\"Ambient\")"),
		std::string::npos)
		<< run.out;
	EXPECT_NE(run.out.find("BEOS:TYPE = \"audio/mpeg\""), std::string::npos);
	EXPECT_NE(run.out.find("dry run, nothing written"), std::string::npos);
	EXPECT_EQ(listxattr(Path("list.mp3").c_str(), nullptr, 0), 0);
	index_info info;
	// Creating the index counts as writing too, so it must still be absent.
	EXPECT_NE(fs_stat_index(dev_for_path(fMusic.c_str()), "Audio:Genre", &info), B_OK);
}

TEST_F(TagwrightRun, ProgressOnATerminalUnlessQuiet)
{
	F::WriteMp3(Path("a.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	F::WriteMp3(Path("b.mp3"), F::Id3v2(4, {{"TCON", {"Pop"}}}));
	F::WriteBytes(Path("c.txt"), "text");
	Output shown = RunTagwright({fMusic}, true);
	// The carriage return and the escape sequence clear the line before each update. The count
	// covers every file looked at, c.txt included.
	EXPECT_NE(shown.err.find("\r\033[K3/3 files, "), std::string::npos) << shown.err;
	EXPECT_NE(shown.err.find(" files/s"), std::string::npos);
	// The last four bytes are the clearing sequence alone, so no progress text stays on the
	// terminal.
	EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K") << "line left behind";
	EXPECT_EQ(shown.out.find("files/s"), std::string::npos);

	// Here -q wins, although the run is told that it has a terminal.
	Output quiet = RunTagwright({"-q", fMusic}, true);
	EXPECT_EQ(quiet.err, "");
	EXPECT_EQ(quiet.out, "");
}

TEST_F(TagwrightRun, OverlongValueIsCutAtACharacterWithAWarning)
{
	std::string title;
	for (int i = 0; i < 200; i++)
		title += "\xC3\xA9";  // é, 400 bytes
	F::WriteMp3(Path("long.mp3"), F::Id3v2(4, {{"TIT2", {title}}, {"TCON", {"Rock"}}}));
	Output run = RunTagwright({fMusic});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.totals.tagged, 1);
	// Each é takes two bytes, so 254 is 127 whole characters; a cut at 255 would have split the
	// next one.
	EXPECT_NE(run.err.find("warning: Audio:Title cut to 254 of 400 bytes"), std::string::npos)
		<< run.err;
	// The terminator is added after the cut, which makes 255 bytes on the file.
	EXPECT_EQ(RawAttr(Path("long.mp3"), "Audio:Title"), title.substr(0, 254) + '\0');
}

TEST_F(TagwrightRun, CommandLine)
{
	F::WriteMp3(Path("a.mp3"), F::Id3v2(4, {{"TCON", {"Rock"}}}));
	std::string tool = std::string(BEKIT_BIN_DIR) + "/tagwright";
	// Runs the built program as a process of its own and returns its exit status, with stdout and
	// stderr together in out.
	auto run = [&](std::vector<std::string> args, std::string& out) {
		args.insert(args.begin(), tool);
		std::string outPath = fHome.Root() + "/out.txt";
		std::vector<char*> argv;
		for (std::string& a : args)
			argv.push_back(a.data());
		// posix_spawn finds the end of the arguments by this null pointer, as it gets no count.
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
			0644);
		// Comes after the redirection of stdout, since the actions run in order: stderr then joins
		// the file and not the test's own output.
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
		pid_t pid;
		int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		EXPECT_EQ(rc, 0);
		int status = 0;
		waitpid(pid, &status, 0);
		out = ReadWholeFile(outPath);
		// A program ended by a signal has no exit status; -1 matches none of the expected values.
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	};
	std::string out;
	EXPECT_EQ(run({}, out), 2);
	EXPECT_NE(out.find("usage: tagwright [-r] [-n] [-q] [-f] PATH..."), std::string::npos) << out;
	EXPECT_EQ(run({"-x", fMusic}, out), 2);
	EXPECT_EQ(run({"-q", fMusic}, out), 0);
	// Both streams end up in out, so -q is silent on stderr as well.
	EXPECT_EQ(out, "");
	EXPECT_EQ(RawAttr(Path("a.mp3"), "Audio:Genre"), S("Rock"));
	EXPECT_EQ(run({fMusic}, out), 0);
	// The whole output is compared, so this also shows that no progress is written when the output
	// is a file.
	EXPECT_EQ(out, "0 tagged, 1 unchanged, 0 skipped as not audio, 0 failed\n");
}

}  // namespace
