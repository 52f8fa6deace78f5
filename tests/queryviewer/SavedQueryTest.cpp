// The viewer's query logic on real volumes: what a saved query file lists, and what it says
// when it cannot.
#include <Errors.h>
#include <Node.h>

#include <cstdio>
#include <sys/wait.h>

#include "MatchColumns.h"
#include "QueryDescription.h"
#include "QueryLibrary.h"
#include "SavedQuery.h"

namespace {

class SavedQueryTest : public QueryLibrary {};

// Keeps the order of Matches, so comparing the result with a list also checks the sorting.
std::vector<std::string> PathsOf(const SavedQuery& query)
{
	std::vector<std::string> paths;
	for (const auto& match : query.Matches())
		paths.push_back(match.path);
	return paths;
}

TEST_F(SavedQueryTest, ListsMatchesOfEveryQueryCapableVolumeInVolumeOrder)
{
	// Tracks are created in the reverse of the expected order, so a list in creation order would
	// fail.
	std::string rock2 = Track(2, "b rock.mp3", "Rock");
	std::string blues1 = Track(1, "blues.mp3", "Blues");
	std::string rock1 = Track(1, "a rock.mp3", "Rock");
	Track(1, "jazz.mp3", "Jazz");
	Track(3, "unindexed rock.mp3", "Rock");  // its volume answers no queries
	std::string file =
		SavedQueryFile("Saved.Query", "('Audio:Genre'='Rock')||('Audio:Genre'='Blues')");

	SavedQuery query;
	ASSERT_EQ(B_OK, query.Run(file.c_str())) << query.Error();
	EXPECT_EQ("('Audio:Genre'='Rock')||('Audio:Genre'='Blues')", query.Predicate());
	EXPECT_EQ((std::vector<std::string>{rock1, blues1, rock2}), PathsOf(query));
	// The third volume, which has no index, is left out without a warning; compare the test below
	// where an attribute lacks its index on volumes that have others.
	EXPECT_TRUE(query.Warnings().empty());
	for (const auto& match : query.Matches())
		EXPECT_STREQ(match.path.substr(match.path.rfind('/') + 1).c_str(), match.ref.name);
}

TEST_F(SavedQueryTest, EachMatchCarriesItsTagsAsItsFileHoldsThem)
{
	std::string full = Track(1, "full.mp3", "Rock");
	std::string bare = Track(1, "bare.mp3", "Rock");
	std::string odd = Track(1, "odd.mp3", "Rock");
	BNode node(full.c_str());
	// Sizes are in bytes and include the NUL: the accented letter takes two bytes in UTF-8, so six
	// characters make 7 + 1 = 8.
	node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Título", 8);
	node.WriteAttr("Audio:Artist", B_STRING_TYPE, 0, "Someone", 8);
	node.WriteAttr("Audio:Album", B_STRING_TYPE, 0, "First", 6);
	int32 seconds = 245;
	node.WriteAttr("Audio:Length", B_INT32_TYPE, 0, &seconds, sizeof seconds);
	// A length of another type is not a length.
	BNode(odd.c_str()).WriteAttr("Audio:Length", B_STRING_TYPE, 0, "245", 4);
	std::string file = SavedQueryFile("Tags.Query", "('Audio:Genre'='Rock')");

	SavedQuery query;
	ASSERT_EQ(B_OK, query.Run(file.c_str())) << query.Error();
	ASSERT_EQ(3u, query.Matches().size());
	for (const auto& match : query.Matches()) {
		SCOPED_TRACE(match.path);
		// Only one file has the tags; the other two must show empty strings and a length of -1,
		// which marks an absent length and keeps it distinct from zero.
		bool isFull = match.path == full;
		EXPECT_EQ(isFull ? "Título" : "", match.title);
		EXPECT_EQ(isFull ? "Someone" : "", match.artist);
		EXPECT_EQ(isFull ? "First" : "", match.album);
		EXPECT_EQ(isFull ? 245 : -1, match.length);
	}
}

TEST(MatchColumns, CellsAndOrder)
{
	using namespace match_columns;
	// Built by hand, without volumes or files. None has an artist and c has no title, which gives
	// the ordering checks below their missing values.
	SavedQuery::Match a, b, c;
	a.path = "/music/x/b.mp3";
	a.title = "alpha";
	a.length = 61;
	b.path = "/music/a.mp3";
	b.title = "Beta";
	b.length = 5;
	c.path = "/c.mp3";
	c.length = 3600;
	struct Cell {
		// A reference, so the cells read the three matches above and must not outlive them.
		const SavedQuery::Match& match;
		Column column;
		const char* text;
	} cells[] = {
		{a, kName, "b.mp3"},
		{a, kFolder, "/music/x"},
		{c, kFolder, "/"},
		{a, kLength, "1:01"},
		{b, kLength, "0:05"},
		{c, kLength, "60:00"},
		{c, kTitle, ""},
	};
	// Minutes are not carried into hours: 61 seconds read 1:01, while 3600 read 60:00. A file
	// directly in the root has / as its folder, not an empty text.
	for (const Cell& cell : cells)
		EXPECT_EQ(cell.text, Text(cell.match, cell.column))
			<< cell.match.path << " " << Title(cell.column);

	// Case does not decide the order; a match without the value comes last; equal values go
	// by path.
	EXPECT_TRUE(Before(a, b, kTitle));
	EXPECT_TRUE(Before(b, c, kTitle));
	// By path alone c would come first, so this shows that a missing title counts before the path
	// does.
	EXPECT_FALSE(Before(c, a, kTitle));
	EXPECT_TRUE(Before(b, a, kLength));
	EXPECT_TRUE(Before(c, a, kArtist));  // both without an artist: by path
	EXPECT_TRUE(Before(b, a, kName));    // a.mp3 before b.mp3, whatever the folders

	// The columns tile the row from left to right, whatever its width.
	for (float width : {200.0f, 780.0f}) {
		// Holds the right edge of the previous column. Each column must start exactly there and
		// the last must end at the full width, so there are no gaps or overlaps; the middle of
		// each must also map back to the same column through At.
		float end = 0;
		for (int32 column = 0; column < kCount; column++) {
			float left, right;
			Edges(Column(column), width, &left, &right);
			EXPECT_FLOAT_EQ(end, left);
			EXPECT_EQ(Column(column), At((left + right) / 2, width));
			end = right;
		}
		EXPECT_FLOAT_EQ(width, end);
	}
}

TEST(QueryDescription, GenreTermsReadAsTheirGenres)
{
	// Genre comparisons joined by || are reduced to their values, with the backslash escapes
	// removed: \* reads as *. Other forms, including one whose quote is never closed, are shown as
	// they stand after Query.
	struct Case {
		const char* predicate;
		const char* text;
	} cases[] = {
		{"('Audio:Genre'='Rock')", "Genre: Rock"},
		{"('Audio:Genre'='Rock')||('Audio:Genre'='Drum & Bass')||('Audio:Genre'='Rock\\'n\\'Roll')",
			"Genres: Rock, Drum & Bass, Rock'n'Roll"},
		{"('Audio:Genre'='\\*')", "Genre: *"},
		{"(Audio:Artist=='Someone')", "Query: (Audio:Artist=='Someone')"},
		{"('Audio:Genre'='Rock')&&(Audio:Year>1990)",
			"Query: ('Audio:Genre'='Rock')&&(Audio:Year>1990)"},
		{"('Audio:Genre'='Rock", "Query: ('Audio:Genre'='Rock"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.text, DescribeQuery(c.predicate)) << c.predicate;
}

TEST_F(SavedQueryTest, FailuresNameTheFileAndTheReason)
{
	// A track that would match exists, so an empty result below comes from the failure and not
	// from an empty library.
	Track(1, "rock.mp3", "Rock");
	// This file has no query attribute, unlike Empty.Query, whose attribute exists but holds just
	// the NUL; the two give different messages.
	std::string noAttribute = fHome.WriteFile("home/config/No.Query");
	struct Case {
		std::string path;
		std::string expectedPart;
	} cases[] = {
		{fHome.Root() + "/home/config/Missing.Query", "Cannot open the saved query"},
		{noAttribute, "holds no query"},
		{SavedQueryFile("Bad.Query", "(('Audio:Genre'='Rock'"),
			"is not valid: (('Audio:Genre'='Rock'"},
		{SavedQueryFile("Empty.Query", ""), "is empty"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		// A fresh object for each case, so no error or match carries over from the one before.
		SavedQuery query;
		EXPECT_NE(B_OK, query.Run(c.path.c_str()));
		EXPECT_NE(std::string::npos, query.Error().find(c.expectedPart)) << query.Error();
		EXPECT_NE(std::string::npos, query.Error().find(c.path)) << query.Error();
		EXPECT_TRUE(query.Matches().empty());
	}
}

TEST_F(SavedQueryTest, AttributeWithoutIndexIsAWarningNotAFailure)
{
	Track(1, "rock.mp3", "Rock");
	std::string file = SavedQueryFile("Other.Query", "(Audio:Artist=='Someone')");
	SavedQuery query;
	EXPECT_EQ(B_OK, query.Run(file.c_str())) << query.Error();
	EXPECT_TRUE(query.Matches().empty());
	// Volumes 1 and 2 index the genre but not the artist, which fits the two warnings; the third
	// volume adds none.
	EXPECT_EQ(2u, query.Warnings().size());
}

TEST_F(SavedQueryTest, ListModePrintsOnePathPerLineAndFailsClearly)
{
	std::string rock = Track(1, "it's rock.mp3", "Rock");
	std::string good = SavedQueryFile("Good.Query", "('Audio:Genre'='Rock')");
	std::string missing = fHome.Root() + "/nothing.Query";
	std::string out = fHome.Root() + "/out.txt", err = fHome.Root() + "/err.txt";
	std::string viewer = std::string(BEKIT_BIN_DIR) + "/bekit-query-viewer";

	// Runs the real viewer as a child process and returns its exit code, or -1 if it did not exit
	// normally, for example when ended by a signal.
	auto run = [&](const std::vector<std::string>& args) {
		pid_t pid = fork();
		if (pid == 0) {
			// Opening with w empties both files, so after each run they hold that run's output
			// alone.
			freopen(out.c_str(), "w", stdout);
			freopen(err.c_str(), "w", stderr);
			// The pointers refer to strings that stay alive until execv, and the list must end in
			// a null pointer.
			std::vector<char*> argv = {const_cast<char*>(viewer.c_str())};
			for (const std::string& a : args)
				argv.push_back(const_cast<char*>(a.c_str()));
			argv.push_back(nullptr);
			execv(viewer.c_str(), argv.data());
			// Reached only if execv fails. _exit skips the exit handlers and stream buffers the
			// child inherited from the test process.
			_exit(127);
		}
		int status = 0;
		waitpid(pid, &status, 0);
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	};

	EXPECT_EQ(0, run({"--list", good}));
	EXPECT_EQ(rock + "\n", ReadWholeFile(out));
	// A missing file makes the exit code 1 but does not stop the run: the good query after it is
	// still listed, and the error goes to the other stream.
	EXPECT_EQ(1, run({"--list", missing, good}));
	EXPECT_EQ(rock + "\n", ReadWholeFile(out));
	EXPECT_NE(std::string::npos, ReadWholeFile(err).find(missing));
	// With no file given the code is 2, which keeps wrong usage apart from a query that failed.
	EXPECT_EQ(2, run({"--list"}));
	EXPECT_NE(std::string::npos, ReadWholeFile(err).find("usage: bekit-query-viewer"));
}

}  // namespace
