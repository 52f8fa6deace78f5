// Genre discovery on real volumes: the table-driven and the live strategy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFixture.h"
#include "ConsoleCapture.h"
#include "SortedGenres.h"

using Strings = std::vector<std::string>;

// Each test builds its volumes through fLibrary before it starts a ConsoleCapture, so the captured
// text holds only what the tested calls print.
class DiscoveryTest : public AppFixture {};

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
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
	// The track does carry a genre, so an empty list shows that the volume was passed over, not
	// that it had nothing to offer.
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
	std::string one = fLibrary.AddVolume("one");
	std::string two = fLibrary.AddVolume("two");
	// Every name of the table, split over two volumes and met in reverse order; plus
	// values the table does not hold.
	for (int i = kSortedGenreCount - 1; i >= 0; i--)
		fLibrary.AddTrack(i % 2 ? one : two, "t" + std::to_string(i) + ".mp3", sorted_genres[i]);
	// The expected list is the table itself, so these three must add nothing: "rock" differs from
	// "Rock" by case, and "Roc*" is a plain value.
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
	fLibrary.AddVolume("broken", Library::kOtherIndex);
	fLibrary.AddTrack(good, "b.mp3", "Blues");
	fLibrary.AddTrack(good, "r.mp3", "Rock");

	ConsoleCapture capture;
	App().SimpleInitQuery();
	std::string console = capture.Take();
	EXPECT_EQ((Strings{"Blues", "Rock"}), Genres());
	// The broken volume comes last: asked only for the 146 names the first did not have.
	EXPECT_EQ(146u, Occurrences(console, "Fetch: "));
	// No report from the two earlier steps: on the broken volume the failure shows up at the fetch
	// alone.
	EXPECT_EQ(0u, Occurrences(console, "SetVolume: "));
	EXPECT_EQ(0u, Occurrences(console, "SetPredicate: "));
	// Position 0 means that nothing was printed ahead of the first fetch report.
	EXPECT_EQ(0u, console.find("Fetch: "));
}

TEST_F(DiscoveryTest, LiveListsEveryDistinctValueOnceInTheOrderFirstMet)
{
	std::string one = fLibrary.AddVolume("one");
	std::string plain = fLibrary.AddVolume("plain", Library::kNoIndex);
	std::string two = fLibrary.AddVolume("two");
	// Within a volume the query yields by value, then by path.
	fLibrary.AddTrack(one, "a.mp3", "Rock");
	// Differs from "Rock" only by case and still counts as a value of its own.
	fLibrary.AddTrack(one, "b.mp3", "rock");
	fLibrary.AddTrack(one, "c.mp3", "Rock");
	fLibrary.AddTrack(plain, "p.mp3", "Polka");
	fLibrary.AddTrack(two, "d.mp3", "Rock");
	fLibrary.AddTrack(two, "e.mp3", "Blues");
	// Stored without the terminating NUL; the name must come out the same as for values that have
	// one.
	fLibrary.AddTrack(two, "f.mp3", "Chiptune", false);

	ConsoleCapture capture;
	App().InitQuery();
	EXPECT_EQ((Strings{"Rock", "rock", "Blues", "Chiptune"}), Genres());
	// On the first volume c.mp3 comes before b.mp3 because "Rock" sorts below "rock" by byte
	// value. The second yields Blues, Chiptune, Rock. For c.mp3 and d.mp3 the genre is already
	// listed, so their "added" line is absent.
	EXPECT_EQ(
		"File: a.mp3\nGenre: Rock\nGenre added to genre-list: Rock\n"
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
	// AddTrack writes the NUL as well, so the attribute is one byte long, which is the 1 passed to
	// Report below.
	fLibrary.AddTrack(one, "empty.mp3", "");
	fLibrary.AddTrack(one, "jazz.mp3", "Jazz");

	ConsoleCapture capture;
	App().InitQuery();
	// Report opens a capture of its own and then puts back whatever descriptor 1 was before, so it
	// adds nothing to this one, whichever argument is evaluated first.
	EXPECT_EQ("File: empty.mp3\nGenre: \n" + Report("ReadAttr() ", 1) +
		"File: jazz.mp3\nGenre: Jazz\nGenre added to genre-list: Jazz\n", capture.Take());
	EXPECT_EQ((Strings{"Jazz"}), Genres());
}

TEST_F(DiscoveryTest, ExistenceTestMatchesTheGenreAsPlainText)
{
	std::string one = fLibrary.AddVolume("one");
	fLibrary.AddTrack(one, "a.mp3", "Rock'n'Roll");
	fLibrary.AddTrack(one, "b.mp3", "Rocks");

	// The false cases would each match under a looser comparison: "Rock" as a prefix, "*", "Rock*"
	// and "Rock?n?Roll" as patterns, "rocks" without regard to case.
	const struct {
		const char* genre;
		bool exists;
	} kCases[] = {
		{"Rock'n'Roll", true}, {"Rocks", true}, {"Rock", false}, {"*", false},
		{"Rock*", false}, {"rocks", false}, {"Rock?n?Roll", false},
	};
	ConsoleCapture capture;
	for (const auto& c : kCases)
		EXPECT_EQ(c.exists, App().DoesGenreExist(c.genre)) << c.genre;
	EXPECT_EQ("", capture.Take());
}
