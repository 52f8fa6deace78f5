// Queries over real temporary volumes: candidates from the index, confirmed on the files.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <thread>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <Node.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>

#include "AttrIndex.h"
#include "FileStamp.h"
#include "Reindex.h"
#include "StorageFixture.h"
#include "UnprivilegedBody.h"
#include "VolumeTable.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> v)
{
	std::sort(v.begin(), v.end());
	return v;
}

std::string DatabaseOf(dev_t device)
{
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ByDevice(device);
	return volume ? volume->database : "";
}

}  // namespace

class Queries : public StorageFixture {
protected:
	Queries() = default;
	explicit Queries(const std::string& homeBase) : StorageFixture(homeBase) {}

	void SetUp() override
	{
		MakeVolumes(3);
		ASSERT_EQ(fs_create_index(Device(0), "Audio:Genre", B_STRING_TYPE, 0), B_OK);
		ASSERT_EQ(fs_create_index(Device(1), "Audio:Genre", B_STRING_TYPE, 0), B_OK);
	}
};

// What a user who may not read a file gets. Root reads everything, so when the suite runs as
// root the test's body runs in a child as a user of no account, on a home it can reach.
class RefusedReads : public Queries {
protected:
	RefusedReads() : Queries(Unprivileged::HomeBase()) {}

	void AsUnprivileged(const std::function<void()>& body) { RunUnprivileged(fHome.Root(), body); }
};

TEST_F(Queries, GenreTermMatchesExactlyTheFilesWithThatValue)
{
	const std::string genres[] = {
		"Rock",
		"rock",
		"ROCK",
		"Rock'n'Roll",
		"Drum & Bass",
		"R&B",
		"Rock || Pop",
		"Rock*",
		"Rock?",
		"[Rock]",
		"Rock]",
		"back\\slash",
		"\"quoted\"",
		"  spaced  out ",
		"M\xc3\xbasica Popular",
		"\xe6\xb8\xa9\xe6\xb3\x89",
		"a'b\"c\\d*e?f[g]h",
		"*",
		"?",
		"'",
		"Rock ",
		"(paren)",
		"x')||('Audio:Genre'='Rock",
	};
	std::map<std::string, std::vector<std::string>> expected;
	int n = 0;
	for (const std::string& genre : genres) {
		// Both spellings of a string value: with and without its terminating NUL.
		for (bool withNul : {true, false}) {
			std::string path = File(0, "lib/" + std::to_string(n++) + ".mp3");
			Tag(path, genre, withNul);
			expected[genre].push_back(path);
		}
	}
	for (const std::string& genre : genres)
		EXPECT_EQ(Sorted(Paths(0, GenreTerm(genre))), Sorted(expected[genre])) << GenreTerm(genre);

	// Terms joined with "||", as a saved query holds them, give the union, each file once.
	std::string joined = GenreTerm("Rock") + "||" + GenreTerm("R&B") + "||" + GenreTerm("Rock");
	std::vector<std::string> both = expected["Rock"];
	both.insert(both.end(), expected["R&B"].begin(), expected["R&B"].end());
	EXPECT_EQ(Sorted(Paths(0, joined)), Sorted(both));
}

TEST_F(Queries, StarMatchesEveryFileWithTheAttributeInIndexOrder)
{
	std::string b = File(0, "b/song"), a = File(0, "a/song"), c = File(0, "c/song");
	std::string untagged = File(0, "d/untagged");
	std::string empty = File(0, "e/empty");
	Tag(b, "Blues");
	Tag(a, "Rock");
	Tag(c, "Blues");
	Tag(empty, "");
	std::vector<std::string> all = Paths(0, "('Audio:Genre'='*')");
	// By value, then by path.
	EXPECT_EQ(all, (std::vector<std::string>{empty, b, c, a}));
	EXPECT_EQ(Paths(0, "Audio:Genre=='B*'"), (std::vector<std::string>{b, c}));

	// Refs from a query open the file they name.
	BVolume volume(Device(0));
	BQuery query;
	ASSERT_EQ(query.SetVolume(&volume), B_OK);
	ASSERT_EQ(query.SetPredicate("Audio:Genre=='Rock'"), B_OK);
	ASSERT_EQ(query.Fetch(), B_OK);
	entry_ref ref;
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	EXPECT_EQ(ref.device, volume.Device());
	EXPECT_STREQ(ref.name, "song");
	BFile file(&ref, B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	char genre[16] = {};
	EXPECT_EQ(file.ReadAttr("Audio:Genre", B_STRING_TYPE, 0, genre, sizeof genre), 5);
	EXPECT_STREQ(genre, "Rock");
	EXPECT_EQ(query.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(query.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
}

// Enough files for several batches of index rows, with names and values of differing
// lengths, so that rows, names and paths written over earlier ones must not keep any of them.
TEST_F(Queries, AScanOfManyBatchesGivesEveryFileOnceUnderItsOwnNameAndValue)
{
	const char* genres[] = {"Ska", "Post-Rock Revival", "", "Dub", "Neue Deutsche Welle", "Oi"};
	std::vector<std::pair<std::string, std::string>> expected;  // value, path
	for (int i = 0; i < 700; i++) {
		std::string leaf = std::string(size_t(i % 13), 'n') + std::to_string(i);
		std::string path =
			File(0, "d" + std::to_string(i % 7) + std::string(size_t(i % 3), 'x') + "/" + leaf);
		std::string value = genres[i % 6];
		ASSERT_EQ(setxattr(path.c_str(), "user.Audio:Genre", value.c_str(), value.size() + 1, 0),
			0);
		expected.emplace_back(value, path);
	}
	ASSERT_EQ(bekit::Reindex(Root(0).c_str(), true), B_OK);
	std::sort(expected.begin(), expected.end());

	BVolume volume(Device(0));
	BQuery query;
	ASSERT_EQ(query.SetVolume(&volume), B_OK);
	ASSERT_EQ(query.SetPredicate("('Audio:Genre'='*')"), B_OK);
	ASSERT_EQ(query.Fetch(), B_OK);
	// The first hit is moved past every other value through the kit: it must not come again.
	expected.front().first = "~";
	std::vector<std::pair<std::string, std::string>> found;
	entry_ref ref;
	while (query.GetNextRef(&ref) == B_OK) {
		if (found.empty())
			Tag(expected.front().second, "~");
		BFile file(&ref, B_READ_ONLY);
		ASSERT_EQ(file.InitCheck(), B_OK) << ref.name;
		char value[64] = {};
		ASSERT_GT(file.ReadAttr("Audio:Genre", B_STRING_TYPE, 0, value, sizeof value), 0);
		found.emplace_back(value, std::string(ref.bekit_directory_path()) + "/" + ref.name);
	}
	EXPECT_EQ(found, expected);
}

TEST_F(Queries, EachVolumeAnswersForItsOwnFiles)
{
	std::string first = File(0, "x"), second = File(1, "x");
	std::string unindexed = File(2, "x");
	Tag(first, "Rock");
	Tag(second, "Rock");
	Tag(unindexed, "Rock");
	std::vector<std::string> found;
	BVolumeRoster roster;
	BVolume volume;
	std::vector<bool> knows;
	while (roster.GetNextVolume(&volume) == B_OK) {
		knows.push_back(volume.KnowsQuery());
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		ASSERT_EQ(query.SetVolume(&volume), B_OK);
		ASSERT_EQ(query.SetPredicate(GenreTerm("Rock").c_str()), B_OK);
		ASSERT_EQ(query.Fetch(), B_OK);
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK)
			found.push_back(query.bekit_LastPath());
	}
	EXPECT_EQ(knows, (std::vector<bool>{true, true, false}));
	EXPECT_EQ(found, (std::vector<std::string>{first, second}));

	// A volume without an index database cannot be asked at all.
	std::vector<std::string> paths;
	EXPECT_NE(Query(2, GenreTerm("Rock"), &paths), B_OK);
}

TEST_F(Queries, StatusesOfSetUpAndFetch)
{
	ASSERT_EQ(fs_create_index(Device(2), "Audio:Artist", B_STRING_TYPE, 0), B_OK);
	std::vector<std::string> paths;
	// A volume whose index lacks the attribute.
	EXPECT_EQ(Query(2, GenreTerm("Rock"), &paths), B_BAD_INDEX);
	// Every branch of an "||" must be indexed; one side of an "&&" is enough.
	EXPECT_EQ(Query(0, "Audio:Genre=='Rock' || Audio:Mood=='calm'", &paths), B_BAD_INDEX);
	EXPECT_EQ(Query(0, "Audio:Genre=='Rock' && Audio:Mood=='calm'", &paths), B_OK);

	BVolume volume(Device(0));
	BQuery query;
	entry_ref ref;
	EXPECT_EQ(query.Fetch(), B_NO_INIT);
	EXPECT_NE(query.GetNextRef(&ref), B_OK);
	EXPECT_EQ(query.SetPredicate("Audio:Genre=="), B_BAD_VALUE);
	EXPECT_EQ(query.SetVolume(&volume), B_OK);
	EXPECT_NE(query.Fetch(), B_OK);
	EXPECT_NE(query.GetNextRef(&ref), B_OK);

	BQuery good;
	ASSERT_EQ(good.SetVolume(&volume), B_OK);
	ASSERT_EQ(good.SetPredicate(GenreTerm("Rock").c_str()), B_OK);
	ASSERT_EQ(good.Fetch(), B_OK);
	EXPECT_EQ(good.SetPredicate("a=='b'"), B_NOT_ALLOWED);
	EXPECT_EQ(good.Fetch(), B_NOT_ALLOWED);
	EXPECT_EQ(good.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
	char text[64];
	ASSERT_EQ(good.GetPredicate(text, sizeof text), B_OK);
	EXPECT_EQ(std::string(text), GenreTerm("Rock"));
	ASSERT_EQ(good.Clear(), B_OK);
	EXPECT_EQ(good.Fetch(), B_NO_INIT);
	BVolume unset;
	EXPECT_EQ(good.SetVolume(&unset), B_BAD_VALUE);
}

TEST_F(Queries, CorruptedDatabaseFailsAtFetchAndLeavesFilesAlone)
{
	std::string path = File(0, "song");
	Tag(path, "Rock");
	std::string database = DatabaseOf(Device(0));
	ASSERT_FALSE(database.empty());
	std::filesystem::remove(database + "-wal");
	std::filesystem::remove(database + "-shm");
	std::filesystem::remove(database);
	{
		std::ofstream garbage(database, std::ios::binary);
		for (int i = 0; i < 4096; i++)
			garbage.put(char(i * 7));
	}
	std::vector<std::string> paths;
	status_t status = Query(0, GenreTerm("Rock"), &paths);
	EXPECT_NE(status, B_OK);
	EXPECT_LT(status, 0);
	EXPECT_TRUE(paths.empty());
	BVolume volume(Device(0));
	BQuery query;
	query.SetVolume(&volume);
	query.SetPredicate(GenreTerm("Rock").c_str());
	EXPECT_NE(query.Fetch(), B_OK);
	entry_ref ref;
	EXPECT_NE(query.GetNextRef(&ref), B_OK);
	char genre[8] = {};
	EXPECT_EQ(getxattr(path.c_str(), "user.Audio:Genre", genre, sizeof genre), 5);
	EXPECT_STREQ(genre, "Rock");
}

TEST_F(Queries, ChangesBehindTheIndexGiveNoWrongHitAndReindexBringsThemIn)
{
	std::string changed = File(0, "lib/changed"), removed = File(0, "lib/removed");
	std::string foreign = File(0, "lib/foreign"), kept = File(0, "lib/kept");
	Tag(changed, "Rock");
	Tag(removed, "Rock");
	Tag(kept, "Rock");
	ASSERT_EQ(setxattr(changed.c_str(), "user.Audio:Genre", "Jazz", 4, 0), 0);
	ASSERT_EQ(setxattr(foreign.c_str(), "user.Audio:Genre", "Jazz\0", 5, 0), 0);
	ASSERT_EQ(unlink(removed.c_str()), 0);

	EXPECT_EQ(Paths(0, GenreTerm("Rock")), (std::vector<std::string>{kept}));
	EXPECT_EQ(Paths(0, GenreTerm("Rock")), (std::vector<std::string>{kept}));

	bekit::ReindexStats stats;
	ASSERT_EQ(bekit::Reindex((Root(0) + "/lib").c_str(), true, &stats), B_OK);
	EXPECT_EQ(stats.files, 4);
	EXPECT_EQ(Paths(0, GenreTerm("Jazz")), (std::vector<std::string>{changed, foreign}));

	// A file gone since is dropped by the next reindex too.
	ASSERT_EQ(unlink(foreign.c_str()), 0);
	ASSERT_EQ(bekit::Reindex(Root(0).c_str(), true, &stats), B_OK);
	EXPECT_EQ(Paths(0, GenreTerm("Jazz")), (std::vector<std::string>{changed}));
	EXPECT_EQ(bekit::Reindex((Root(0) + "/nothing-here").c_str(), false), B_ENTRY_NOT_FOUND);
}

TEST_F(RefusedReads, AHitThatCannotBeReadIsReturnedAsIndexedAndOnlyWrongOnesAreDropped)
{
	AsUnprivileged([&] {
		std::string readable = File(0, "lib/a"), locked = File(0, "lib/b");
		std::string changed = File(0, "lib/c"), bare = File(0, "lib/d"), removed = File(0, "lib/e");
		for (const std::string& path : {readable, locked, changed, bare, removed})
			Tag(path, "Rock");
		ASSERT_EQ(setxattr(changed.c_str(), "user.Audio:Genre", "Jazz", 4, 0), 0);
		ASSERT_EQ(removexattr(bare.c_str(), "user.Audio:Genre"), 0);
		ASSERT_EQ(unlink(removed.c_str()), 0);
		ASSERT_EQ(chmod(locked.c_str(), 0), 0);

		// The refused file matches on what the index holds for it, for any predicate the
		// index answers; every file whose value was read and differs, or which is gone, is
		// no hit.
		const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
			{GenreTerm("Rock"), {readable, locked}},
			{"Audio:Genre=='R*'", {readable, locked}},
			{"Audio:Genre=='Rock' && Audio:Genre!='Jazz'", {readable, locked}},
			{GenreTerm("Jazz"), {changed}},
			{"Audio:Genre=='Rock' && Other=='x'", {}},
		};
		for (const auto& [predicate, expected] : cases)
			EXPECT_EQ(Paths(0, predicate), expected) << predicate;
		// The refused file kept its row; the others were dropped or repaired.
		chmod(locked.c_str(), 0644);
		EXPECT_EQ(Paths(0, GenreTerm("Rock")), (std::vector<std::string>{readable, locked}));
	});
}

// Until the kernel's coarse clock has moved past the file's change time, a stamp of it is
// not trusted (see FileStamp.h).
void WaitUntilStampsHold(const std::vector<std::string>& paths)
{
	for (const std::string& path : paths) {
		struct stat st;
		ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
		bekit::FileStamp stamp = bekit::FileStamp::Of(st, 0);
		while (bekit::FileStamp::Now() <= stamp.ctime + bekit::FileStamp::MarginAfter(stamp.ctime))
			usleep(5000);
	}
}

TEST_F(Queries, ReindexSkipsWhatItSawAndRereadsEveryChange)
{
	std::string changed = File(0, "lib/changed"), rewritten = File(0, "lib/rewritten");
	std::string replaced = File(0, "lib/replaced"), kept = File(0, "lib/keep/kept");
	std::string incoming = File(0, "incoming");
	for (const std::string& path : {changed, rewritten, replaced, kept, incoming})
		ASSERT_EQ(setxattr(path.c_str(), "user.Audio:Genre", "Jazz", 4, 0), 0);
	ASSERT_EQ(setxattr(incoming.c_str(), "user.Audio:Genre", "Ska", 3, 0), 0);
	std::string lib = Root(0) + "/lib";
	WaitUntilStampsHold({lib, lib + "/keep", changed, rewritten, replaced, kept});
	bekit::ReindexStats first;
	ASSERT_EQ(bekit::Reindex(lib.c_str(), true, &first), B_OK);
	EXPECT_EQ(first.skipped, 0);
	bekit::ReindexStats second;
	ASSERT_EQ(bekit::Reindex(lib.c_str(), true, &second), B_OK);
	EXPECT_EQ(second.skipped, second.files);
	EXPECT_EQ(second.entries, 0);

	// An attribute, the content, and a file renamed over another, by other programs.
	ASSERT_EQ(setxattr(changed.c_str(), "user.Audio:Genre", "Soul", 4, 0), 0);
	std::ofstream(rewritten, std::ios::app) << "more";
	ASSERT_EQ(rename(incoming.c_str(), replaced.c_str()), 0);
	bekit::ReindexStats third;
	ASSERT_EQ(bekit::Reindex(lib.c_str(), true, &third), B_OK);
	EXPECT_EQ(third.skipped, 2);  // lib/keep and its file
	EXPECT_EQ(Paths(0, GenreTerm("Soul")), (std::vector<std::string>{changed}));
	EXPECT_EQ(Paths(0, GenreTerm("Ska")), (std::vector<std::string>{replaced}));
	EXPECT_EQ(Paths(0, GenreTerm("Jazz")), (std::vector<std::string>{kept, rewritten}));

	bekit::ReindexStats forced;
	ASSERT_EQ(bekit::Reindex(lib.c_str(), true, &forced, {}, true), B_OK);
	EXPECT_EQ(forced.skipped, 0);
}

// The stored paths of the rows of a volume's index, in key order.
std::vector<std::string> IndexedPaths(dev_t device)
{
	std::vector<std::string> paths;
	sqlite3* db = nullptr;
	EXPECT_EQ(sqlite3_open_v2(DatabaseOf(device).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
		SQLITE_OK);
	sqlite3_stmt* statement = nullptr;
	EXPECT_EQ(
		sqlite3_prepare_v2(db, "SELECT path FROM entries ORDER BY path", -1, &statement, nullptr),
		SQLITE_OK);
	while (sqlite3_step(statement) == SQLITE_ROW)
		paths.emplace_back(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
			size_t(sqlite3_column_bytes(statement, 0)));
	sqlite3_finalize(statement);
	sqlite3_close(db);
	return paths;
}

TEST_F(Queries, ReindexDropsTheRowsOfWhatWentByOtherMeansDirectoryByDirectory)
{
	// Names that sort between a directory and its entries ("b c", "b-d" before "b/..."),
	// a tree removed whole, and a directory that became a file.
	const std::vector<std::string> files = {"lib/b/x", "lib/b c", "lib/b-d/z", "lib/b/c/y",
		"lib/gone/deep/w", "lib/gone/v", "lib/turned/q", "lib/a", "lib/solo/s"};
	for (const std::string& relative : files)
		ASSERT_EQ(setxattr(File(0, relative).c_str(), "user.Audio:Genre", "Jazz", 4, 0), 0);
	std::string lib = Root(0) + "/lib";
	ASSERT_EQ(bekit::Reindex(lib.c_str(), true), B_OK);
	ASSERT_EQ(IndexedPaths(Device(0)), Sorted(files));

	std::filesystem::remove_all(lib + "/gone");
	std::filesystem::remove_all(lib + "/b/c");
	std::filesystem::remove_all(lib + "/turned");
	ASSERT_EQ(setxattr(File(0, "lib/turned").c_str(), "user.Audio:Genre", "Ska", 3, 0), 0);
	ASSERT_EQ(unlink((lib + "/a").c_str()), 0);
	bekit::ReindexStats stats;
	ASSERT_EQ(bekit::Reindex(lib.c_str(), true, &stats), B_OK);
	EXPECT_EQ(IndexedPaths(Device(0)),
		(std::vector<std::string>{"lib/b c", "lib/b-d/z", "lib/b/x", "lib/solo/s", "lib/turned"}));
	EXPECT_EQ(stats.dropped, 5);
	EXPECT_EQ(Paths(0, GenreTerm("Ska")), (std::vector<std::string>{lib + "/turned"}));

	// A directory named that is gone: its entries' rows go, without recursion only those.
	std::filesystem::remove_all(lib + "/solo");
	ASSERT_EQ(bekit::Reindex((lib + "/solo").c_str(), false), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(IndexedPaths(Device(0)),
		(std::vector<std::string>{"lib/b c", "lib/b-d/z", "lib/b/x", "lib/turned"}));
	std::filesystem::remove_all(lib + "/b");
	ASSERT_EQ(bekit::Reindex((lib + "/b").c_str(), true), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(IndexedPaths(Device(0)),
		(std::vector<std::string>{"lib/b c", "lib/b-d/z", "lib/turned"}));
}

TEST_F(Queries, RemovalsAndRenamesThroughTheKitKeepTheIndexCurrent)
{
	std::string a = File(0, "dir/a"), b = File(0, "dir/b"), c = File(0, "c");
	Tag(a, "Rock");
	Tag(b, "Rock");
	Tag(c, "Rock");
	BEntry entry(c.c_str());
	ASSERT_EQ(entry.Remove(), B_OK);
	BEntry dir((Root(0) + "/dir").c_str());
	ASSERT_EQ(dir.Rename("moved"), B_OK);
	EXPECT_EQ(Paths(0, GenreTerm("Rock")),
		(std::vector<std::string>{Root(0) + "/moved/a", Root(0) + "/moved/b"}));

	// Moved to another volume: the old one forgets it, the new one knows it.
	BEntry moved((Root(0) + "/moved/a").c_str());
	ASSERT_EQ(moved.Rename((Root(1) + "/a").c_str()), B_OK);
	EXPECT_EQ(Paths(0, GenreTerm("Rock")), (std::vector<std::string>{Root(0) + "/moved/b"}));
	EXPECT_EQ(Paths(1, GenreTerm("Rock")), (std::vector<std::string>{Root(1) + "/a"}));

	BNode node((Root(0) + "/moved/b").c_str());
	ASSERT_EQ(node.RemoveAttr("Audio:Genre"), B_OK);
	EXPECT_TRUE(Paths(0, "Audio:Genre=='*'").empty());
}

TEST_F(Queries, AFailedIndexUpdateLeavesTheAttributeAsItWas)
{
	std::string path = File(0, "song");
	Tag(path, "Rock");
	// Another writer holds the database: the write waits, then gives up.
	sqlite3* other = nullptr;
	ASSERT_EQ(sqlite3_open(DatabaseOf(Device(0)).c_str(), &other), SQLITE_OK);
	ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
	BNode node(path.c_str());
	EXPECT_LT(node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, "Jazz", 5), 0);
	EXPECT_EQ(node.RemoveAttr("Audio:Genre") == B_OK, false);
	sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
	sqlite3_close(other);
	char genre[8] = {};
	EXPECT_EQ(node.ReadAttr("Audio:Genre", B_STRING_TYPE, 0, genre, sizeof genre), 5);
	EXPECT_STREQ(genre, "Rock");
	EXPECT_EQ(Paths(0, GenreTerm("Rock")), (std::vector<std::string>{path}));

	// Attributes without an index are written without touching the database.
	EXPECT_EQ(node.WriteAttr("Audio:Mood", B_STRING_TYPE, 0, "calm", 5), 5);
}

TEST_F(Queries, IndexOnlyHoldsValuesOfItsType)
{
	ASSERT_EQ(fs_create_index(Device(0), "Audio:Year", B_INT32_TYPE, 0), B_OK);
	std::string old = File(0, "old"), recent = File(0, "new"), wrong = File(0, "wrong");
	int32 y1 = 1969, y2 = 2021;
	BNode(old.c_str()).WriteAttr("Audio:Year", B_INT32_TYPE, 0, &y1, 4);
	BNode(recent.c_str()).WriteAttr("Audio:Year", B_INT32_TYPE, 0, &y2, 4);
	BNode(wrong.c_str()).WriteAttr("Audio:Year", B_STRING_TYPE, 0, "2021", 5);
	EXPECT_EQ(Sorted(Paths(0, "Audio:Year>=1970")), (std::vector<std::string>{recent}));
	EXPECT_EQ(Sorted(Paths(0, "Audio:Year=='*'")), Sorted({old, recent}));
	std::vector<std::string> paths;
	EXPECT_EQ(Query(0, "Audio:Year>=nineteen", &paths), B_BAD_VALUE);
	// A genre written as a number is not a string genre.
	int32 number = 5;
	std::string numeric = File(0, "numeric");
	BNode(numeric.c_str()).WriteAttr("Audio:Genre", B_INT32_TYPE, 0, &number, 4);
	EXPECT_TRUE(Paths(0, "Audio:Genre=='*'").empty());
}

TEST_F(Queries, ConcurrentQueriesAndWritesShareTheConnectionSafely)
{
	std::vector<std::string> rock;
	for (int i = 0; i < 40; i++) {
		rock.push_back(File(0, "rock/" + std::to_string(100 + i)));
		Tag(rock.back(), "Rock");
	}
	std::vector<std::string> other;
	for (int i = 0; i < 40; i++)
		other.push_back(File(0, "other/" + std::to_string(100 + i)));
	std::atomic<int> wrong(0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&]() {
			for (int round = 0; round < 25; round++) {
				std::vector<std::string> paths;
				if (Query(0, GenreTerm("Rock"), &paths) != B_OK || paths != rock)
					wrong++;
			}
		});
	threads.emplace_back([&]() {
		for (int round = 0; round < 5; round++)
			for (const std::string& path : other) {
				std::string genre = round % 2 ? "Jazz" : "Blues";
				BNode node(path.c_str());
				if (node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, genre.c_str(), genre.size() + 1)
					< 0)
					wrong++;
			}
	});
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(Paths(0, GenreTerm("Blues")), other);
}

TEST_F(Queries, AnIndexThatRefusesTheRowGetsTheAttributeBack)
{
	std::string path = File(0, "song");
	Tag(path, "Rock");
	// The index refuses every change from now on, after the attribute has been written.
	sqlite3* db = nullptr;
	ASSERT_EQ(sqlite3_open(DatabaseOf(Device(0)).c_str(), &db), SQLITE_OK);
	for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
		std::string sql = std::string("CREATE TRIGGER refuse_") + event + " BEFORE " + event
			+ " ON entries BEGIN SELECT RAISE(ABORT, 'refused'); END;";
		ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << event;
	}
	sqlite3_close(db);

	BNode node(path.c_str());
	EXPECT_LT(node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, "Jazz", 5), 0);
	int32 number = 3;
	EXPECT_LT(node.WriteAttr("Audio:Genre", B_INT32_TYPE, 0, &number, 4), 0);
	EXPECT_NE(node.RemoveAttr("Audio:Genre"), B_OK);
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("Audio:Genre", &info), B_OK);
	EXPECT_EQ(info.type, B_STRING_TYPE);
	char genre[8] = {};
	EXPECT_EQ(node.ReadAttr("Audio:Genre", B_STRING_TYPE, 0, genre, sizeof genre), 5);
	EXPECT_STREQ(genre, "Rock");
	char ignored[B_ATTR_NAME_LENGTH];
	node.RewindAttrs();
	int names = 0;
	while (node.GetNextAttrName(ignored) == B_OK)
		names++;
	EXPECT_EQ(names, 1);
	EXPECT_EQ(Paths(0, GenreTerm("Rock")), (std::vector<std::string>{path}));
}

TEST_F(Queries, ADatabaseOfTheFirstLayoutGetsTheCoveringIndexAndKeepsAnswering)
{
	// Volume 2 has no database yet: write one as the first layout left it.
	std::string old = File(2, "old"), fresh = File(2, "fresh");
	ASSERT_EQ(setxattr(old.c_str(), "user.Audio:Genre", "Rock", 5, 0), 0);
	struct stat st;
	ASSERT_EQ(stat(old.c_str(), &st), 0);
	std::string database = DatabaseOf(Device(2));
	ASSERT_FALSE(database.empty());
	sqlite3* db = nullptr;
	ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
	std::string sql = "CREATE TABLE indexes(name BLOB PRIMARY KEY, type INTEGER NOT NULL,"
					  " flags INTEGER NOT NULL, created INTEGER NOT NULL, modified INTEGER NOT "
					  "NULL) WITHOUT ROWID;"
					  "CREATE TABLE entries(attr BLOB NOT NULL, path BLOB NOT NULL,"
					  " inode INTEGER NOT NULL, type INTEGER NOT NULL, value BLOB NOT NULL,"
					  " PRIMARY KEY (path, attr)) WITHOUT ROWID;"
					  "CREATE INDEX entries_by_value ON entries(attr, value, path);"
					  "INSERT INTO indexes VALUES (CAST('Audio:Genre' AS BLOB), "
		+ std::to_string(B_STRING_TYPE)
		+ ", 0, 1, 1);"
		  "INSERT INTO entries VALUES (CAST('Audio:Genre' AS BLOB), CAST('old' AS BLOB), "
		+ std::to_string(st.st_ino) + ", " + std::to_string(B_STRING_TYPE)
		+ ", CAST('Rock' AS BLOB));"
		  "PRAGMA user_version = 1;";
	ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
	sqlite3_close(db);
	chmod(database.c_str(), 0600);  // as the kit always made its databases

	EXPECT_EQ(Paths(2, GenreTerm("Rock")), (std::vector<std::string>{old}));
	Tag(fresh, "Rock");
	EXPECT_EQ(Paths(2, GenreTerm("Rock")), (std::vector<std::string>{fresh, old}));

	ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
	auto single = [&db](const char* query) {
		sqlite3_stmt* statement = nullptr;
		int answer = -1;
		if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK
			&& sqlite3_step(statement) == SQLITE_ROW)
			answer = sqlite3_column_int(statement, 0);
		sqlite3_finalize(statement);
		return answer;
	};
	EXPECT_EQ(single("PRAGMA user_version"), 3);
	EXPECT_EQ(single("SELECT count(*) FROM pragma_index_info('entries_by_value')"), 5);
	EXPECT_EQ(single("SELECT count(*) FROM sqlite_master WHERE name IN ('intents', 'stamps')"), 2);
	const char* keptTables = "SELECT count(*) FROM sqlite_master"
							 " WHERE name IN ('kept', 'kept_by_file', 'volume', 'tag_digests')";
	EXPECT_EQ(single(keptTables), 4);
	sqlite3_close(db);

	// A file that lacks only some of the later tables gets them on its next open.
	ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
	ASSERT_EQ(sqlite3_exec(db, "DROP INDEX kept_by_file; DROP TABLE tag_digests", nullptr, nullptr,
				  nullptr),
		SQLITE_OK);
	sqlite3_close(db);
	bekit::AttrIndex::CloseUnused();
	EXPECT_EQ(Paths(2, GenreTerm("Rock")), (std::vector<std::string>{fresh, old}));
	ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
	EXPECT_EQ(single(keptTables), 4);
	sqlite3_close(db);
}

namespace {

// Each value of the genre index as COUNT:VALUE|, or the errno of a failed open.
std::string GenreValues(dev_t device, const char* name = "Audio:Genre")
{
	fs_index_values* values = fs_open_index_values(device, name);
	if (!values)
		return std::string("errno ") + strerror(errno);
	std::string text;
	while (const index_value* value = fs_read_index_values(values))
		text += std::to_string(value->count) + ":" + std::string(value->value, value->size)
			+ (value->type == B_STRING_TYPE ? "|" : "?");
	fs_close_index_values(values);
	return text;
}

}  // namespace

// The values of an index as the kit hands them out: one per distinct value as the index keeps
// it (a string with or without its NUL is one value), in byte order, with true counts; a
// directory its user may not list still counts as indexed.
TEST_F(RefusedReads, IndexValuesComeInByteOrderWithTheirCounts)
{
	AsUnprivileged([&] {
		const std::vector<std::pair<std::string, bool>> tags = {{"Rock", true}, {"Rock", false},
			{"", true},
			{"\xff"
			 "Z",
				true},
			{"Rock", true}, {"Ro", true}};
		for (size_t i = 0; i < tags.size(); i++)
			Tag(File(0, "lib/" + std::to_string(i)), tags[i].first, tags[i].second);
		Tag(File(0, "locked/x"), "Jazz");
		ASSERT_EQ(chmod((Root(0) + "/locked").c_str(), 0), 0);
		EXPECT_EQ(GenreValues(Device(0)),
			"1:|1:Jazz|1:Ro|3:Rock|1:\xff"
			"Z|");
		EXPECT_EQ(GenreValues(Device(0), "Audio:Mood"), std::string("errno ") + strerror(ENOENT));
		chmod((Root(0) + "/locked").c_str(), 0755);
	});
}

// A listing kept for a directory that has not changed since: trusted for the rows it
// confirmed, never for a row or an entry that is new.
TEST_F(Queries, IndexValuesTrustAnUnchangedDirectoryOnlyForTheRowsItHeld)
{
	std::string a = File(0, "lib/a"), b = File(0, "lib/b"), c = File(0, "lib/c");
	for (const std::string& path : {a, b, c})
		Tag(path, "Rock");
	// Settled long ago, so that the listing is kept.
	struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
	for (const std::string& dir : {Root(0), Root(0) + "/lib"})
		ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
	auto counts = [this]() { return GenreValues(Device(0)); };
	ASSERT_EQ(counts(), "3:Rock|");
	ASSERT_EQ(counts(), "3:Rock|");

	// A row for a file the directory never held, put in behind the kit's back.
	sqlite3* db = nullptr;
	ASSERT_EQ(sqlite3_open(DatabaseOf(Device(0)).c_str(), &db), SQLITE_OK);
	ASSERT_EQ(sqlite3_exec(db,
				  "INSERT INTO entries(attr, path, inode, type, value) VALUES"
				  " (CAST('Audio:Genre' AS BLOB), CAST('lib/phantom' AS BLOB), 1, 1129534546,"
				  " CAST('Rock' AS BLOB))",
				  nullptr, nullptr, nullptr),
		SQLITE_OK);
	sqlite3_close(db);
	EXPECT_EQ(counts(), "3:Rock|");

	// Removed and replaced behind the kit's back.
	ASSERT_EQ(unlink(a.c_str()), 0);
	EXPECT_EQ(counts(), "2:Rock|");
	std::string other = File(0, "other");
	ASSERT_EQ(setxattr(other.c_str(), "user.Audio:Genre", "Jazz", 4, 0), 0);
	ASSERT_EQ(rename(other.c_str(), b.c_str()), 0);
	EXPECT_EQ(counts(), "1:Jazz|1:Rock|");
}
