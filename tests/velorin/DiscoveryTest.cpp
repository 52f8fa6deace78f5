// Genre discovery on real volumes: the table-driven and the live strategy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <vector>

#include "IndexVoucher.h"
#include "VolumeTable.h"

#include "AppFixture.h"
#include "ConsoleCapture.h"
#include "SortedGenres.h"

using Strings = std::vector<std::string>;

class DiscoveryTest : public AppFixture {};

namespace {

// The search resumes one character after the start of the last match, so overlapping matches count
// too: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
	size_t count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}

}  // namespace

TEST_F(DiscoveryTest, NoVolumeThatAnswersQueriesFindsNothingAndSaysNothing)
{
	// The track exists and carries a genre, but its volume has no index, so neither strategy may
	// list it or write a line about it.
	std::string plain = fLibrary.AddVolume("plain", Library::kNoIndex);
	fLibrary.AddTrack(plain, "a.mp3", "Rock");

	ConsoleCapture capture;
	App().SimpleInitQuery();
	App().InitQuery();
	EXPECT_EQ("", capture.Take());
	EXPECT_TRUE(Genres().empty());
}

TEST_F(DiscoveryTest, TableDrivenListsTableNamesInTableOrder)
{
	// Odd positions go to the first volume and even ones to the second, 74 names each, so neither
	// holds the table alone. Tracks are added from 147 down to 0, so a list in the order of
	// creation would come out backwards.
	std::string one = fLibrary.AddVolume("one");
	std::string two = fLibrary.AddVolume("two");
	// Every name of the table, split over two volumes and met in reverse order; plus
	// values the table does not hold.
	for (int i = kSortedGenreCount - 1; i >= 0; i--)
		fLibrary.AddTrack(i % 2 ? one : two, "t" + std::to_string(i) + ".mp3", sorted_genres[i]);
	// None of these three may add an entry, as the list must equal the table exactly. "rock"
	// differs from a table name only in case, and "Roc*" would cover "Rock" if a stored value were
	// taken as a pattern.
	fLibrary.AddTrack(one, "chip.mp3", "Chiptune");
	fLibrary.AddTrack(one, "lower.mp3", "rock");
	fLibrary.AddTrack(two, "pattern.mp3", "Roc*");

	ConsoleCapture capture;
	App().SimpleInitQuery();
	EXPECT_EQ("", capture.Take());
	Strings expected(sorted_genres, sorted_genres + kSortedGenreCount);
	EXPECT_EQ(expected, Genres());
}

TEST_F(DiscoveryTest, TableDrivenReportsAFailingFetchForEveryNameNotFoundAhead)
{
	std::string good = fLibrary.AddVolume("good");
	// Added second, so it is asked second. Of the 148 table names "Blues" and "Rock" are already
	// found by then, which leaves 148 - 2 = 146 failing fetches.
	fLibrary.AddVolume("broken", Library::kOtherIndex);
	fLibrary.AddTrack(good, "b.mp3", "Blues");
	fLibrary.AddTrack(good, "r.mp3", "Rock");

	ConsoleCapture capture;
	App().SimpleInitQuery();
	std::string console = capture.Take();
	EXPECT_EQ((Strings{"Blues", "Rock"}), Genres());
	// The broken volume comes last: asked only for the 146 names the first did not have.
	EXPECT_EQ(146u, Occurrences(console, "Fetch: "));
	EXPECT_EQ(0u, Occurrences(console, "SetVolume: "));
	EXPECT_EQ(0u, Occurrences(console, "SetPredicate: "));
	// Position 0 means the console begins with a fetch report, with nothing written ahead of it.
	EXPECT_EQ(0u, console.find("Fetch: "));
}

TEST_F(DiscoveryTest, LiveListsEveryDistinctValueOnceInTheOrderFirstMet)
{
	// The volume without an index sits between the two others, so the test also shows that
	// discovery goes on past it: "Polka" is missing below, while the values of the last volume are
	// there.
	std::string one = fLibrary.AddVolume("one");
	std::string plain = fLibrary.AddVolume("plain", Library::kNoIndex);
	std::string two = fLibrary.AddVolume("two");
	// Within a volume the query yields by value, then by path.
	fLibrary.AddTrack(one, "a.mp3", "Rock");
	fLibrary.AddTrack(one, "b.mp3", "rock");
	fLibrary.AddTrack(one, "c.mp3", "Rock");
	fLibrary.AddTrack(plain, "p.mp3", "Polka");
	fLibrary.AddTrack(two, "d.mp3", "Rock");
	fLibrary.AddTrack(two, "e.mp3", "Blues");
	// Stored without its NUL, yet reported and listed like the values that have one.
	fLibrary.AddTrack(two, "f.mp3", "Chiptune", false);

	ConsoleCapture capture;
	App().InitQuery();
	EXPECT_EQ((Strings{"Rock", "rock", "Blues", "Chiptune"}), Genres());
	// Each file met gets its File and Genre lines, but only a value new to the list gets the
	// third. So c.mp3 and d.mp3 have two lines, and "rock" counts as new beside "Rock". Sorting by
	// value puts c.mp3 before b.mp3, because "R" precedes "r" in byte order.
	EXPECT_EQ("File: a.mp3\nGenre: Rock\nGenre added to genre-list: Rock\n"
			  "File: c.mp3\nGenre: Rock\n"
			  "File: b.mp3\nGenre: rock\nGenre added to genre-list: rock\n"
			  "File: e.mp3\nGenre: Blues\nGenre added to genre-list: Blues\n"
			  "File: f.mp3\nGenre: Chiptune\nGenre added to genre-list: Chiptune\n"
			  "File: d.mp3\nGenre: Rock\n",
		capture.Take());
}

TEST_F(DiscoveryTest, LiveReportsAnEmptyValueWithItsByteCount)
{
	std::string one = fLibrary.AddVolume("one");
	fLibrary.AddTrack(one, "empty.mp3", "");
	fLibrary.AddTrack(one, "jazz.mp3", "Jazz");

	ConsoleCapture capture;
	App().InitQuery();
	// The empty genre is stored as its NUL alone, so one byte is read and the report carries
	// status 1. The value is not added to the list, and the next file is handled as usual.
	EXPECT_EQ("File: empty.mp3\nGenre: \n" + Report("ReadAttr() ", 1)
			+ "File: jazz.mp3\nGenre: Jazz\nGenre added to genre-list: Jazz\n",
		capture.Take());
	EXPECT_EQ((Strings{"Jazz"}), Genres());
}

TEST_F(DiscoveryTest, ExistenceTestMatchesTheGenreAsPlainText)
{
	std::string one = fLibrary.AddVolume("one");
	fLibrary.AddTrack(one, "a.mp3", "Rock'n'Roll");
	fLibrary.AddTrack(one, "b.mp3", "Rocks");

	// "Rock" must fail although both stored values begin with it, so the whole value has to match.
	// "Rock*" and "Rock?n?Roll" would find a track if their special characters worked as
	// wildcards, and the apostrophes must not end the quoted term early.
	const struct {
		const char* genre;
		bool exists;
	} kCases[] = {
		{"Rock'n'Roll", true},
		{"Rocks", true},
		{"Rock", false},
		{"*", false},
		{"Rock*", false},
		{"rocks", false},
		{"Rock?n?Roll", false},
	};
	ConsoleCapture capture;
	for (const auto& c : kCases)
		EXPECT_EQ(c.exists, App().DoesGenreExist(c.genre)) << c.genre;
	EXPECT_EQ("", capture.Take());
}

// On the keeper's word the live discovery opens no file and finds, byte for byte, what it
// finds without it: values with and without their NUL, empty either way, not UTF-8, with
// bytes after the NUL, a folder carrying one, and a value another program changed just
// before the start.
TEST_F(DiscoveryTest, LiveFindsTheSameOnTheKeepersWordAsWithout)
{
	// Copied into a string because the pointer from getenv need not stay valid once the
	// environment changes. The value is put back at the end of the test.
	std::string indexd;
	if (const char* value = getenv("BEKIT_INDEXD"))
		indexd = value;
	unsetenv("BEKIT_INDEXD");
	std::string one = fLibrary.AddVolume("one");
	fLibrary.AddTrack(one, "a/nul.mp3", "Rock");
	std::string bare = fLibrary.AddTrack(one, "a/bare.mp3", "Rock", false);
	// These two differ only in the bytes stored: one NUL here, none in empty-bare.mp3. The reports
	// at the end tell them apart by that count.
	fLibrary.AddTrack(one, "a/empty.mp3", "");
	fLibrary.AddTrack(one, "a/empty-bare.mp3", "", false);
	fLibrary.AddTrack(one, "a/latin.mp3", "Caf\xe9", false);
	// The explicit length of 9 (4 + 1 + 4) keeps the bytes after the NUL, which a plain literal
	// would lose. Only "Jazz" is expected in the list.
	fLibrary.AddTrack(one, "a/after.mp3", std::string("Jazz\0live", 9), false);
	fLibrary.AddTrack(one, "b/file.mp3", "Blues");
	// Adding b/file.mp3 has already created the parent directory that mkdir needs. The attribute
	// is set directly with its "user." prefix, and 6 bytes are "Blues" with its NUL.
	std::string folder = one + "/b/folder";
	ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
	ASSERT_EQ(setxattr(folder.c_str(), "user.Audio:Genre", "Blues", 6, 0), 0);

	pid_t keeper = -1;
	char* args[] = {const_cast<char*>(BEKIT_BIN_DIR "/bekit-indexd"), nullptr};
	ASSERT_EQ(posix_spawn(&keeper, args[0], nullptr, nullptr, args, environ), 0);
	const bekit::VolumeInfo* volume = bekit::VolumeTable::Current()->ForPath(one);
	ASSERT_NE(volume, nullptr);
	// Asks anew at each call, so the same test serves for waiting, for the check before the run
	// and for the one after it.
	auto vouched = [&] { return bekit::IndexVoucher().Ask(*volume); };
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	// The loop ends on a yes or after 60 seconds; the check that follows tells which it was.
	while (!vouched() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_TRUE(vouched());
	// Six bytes are "Reggae" without a NUL. The value is written past the kit right before
	// discovery starts, so finding the old "Rock" for this file would show a stale answer.
	ASSERT_EQ(setxattr(bare.c_str(), "user.Audio:Genre", "Reggae", 6, 0), 0);

	ConsoleCapture capture;
	App().InitQuery();
	std::string onTheWord = capture.Take();
	Strings genres = Genres();
	// Asked again after the run, so that a keeper that stopped vouching meanwhile does not go
	// unnoticed.
	EXPECT_TRUE(vouched());
	// Emptied so that the second list comes from the second run alone.
	App().genre_list.clear();
	setenv("BEKIT_VOUCHER", "off", 1);
	App().InitQuery();
	unsetenv("BEKIT_VOUCHER");
	EXPECT_EQ(capture.Take(), onTheWord);
	EXPECT_EQ(Genres(), genres);
	// "Blues" stands once for a file and a folder, and "Rock" remains through a/nul.mp3. The two
	// empty values are absent.
	EXPECT_EQ((Strings{"Blues", "Caf\xe9", "Jazz", "Reggae", "Rock"}), genres);
	// The empty values come first, each reported with the count of bytes read.
	EXPECT_EQ(onTheWord.rfind("File: empty-bare.mp3\nGenre: \n" + Report("ReadAttr() ", 0)
					  + "File: empty.mp3\nGenre: \n" + Report("ReadAttr() ", 1),
				  0),
		0u)
		<< onTheWord;

	// The stop request has to come before waitpid, which blocks until the keeper has ended and
	// then reaps it.
	int status = std::system(BEKIT_BIN_DIR "/bekit-indexd --stop >/dev/null 2>&1");
	EXPECT_EQ(status, 0);
	waitpid(keeper, nullptr, 0);
	if (!indexd.empty())
		setenv("BEKIT_INDEXD", indexd.c_str(), 1);
}
