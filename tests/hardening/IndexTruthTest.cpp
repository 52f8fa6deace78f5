// The index tells the truth when it cannot be right: a full index disk, no descriptors
// left, a damaged database, rows changed behind its back, a stalled keeper, two keepers
// for one data directory, a volume bound into itself. Every case runs the real tools and
// reads what they say and what they leave: a failure is named, with the file, and ends
// with a non-zero exit; nothing reports success over rows that are not there. The cases
// that need mounts are skipped where mounting is not allowed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "KeeperLauncher.h"
#include "ProcessRunner.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "VolumeTable.h"

namespace {

const std::string kBin = BEKIT_BIN_DIR;

size_t Count(const std::string& text, const std::string& what)
{
	size_t count = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		count++;
	return count;
}

class IndexTruth : public ::testing::Test {
protected:
	void SetUp() override
	{
		setenv("BEKIT_INDEXD", "off", 1);
		fLibrary = fHome.MakeDir("library");
		fHome.WriteFile("home/.config/bekit/volumes", fLibrary + "\n");
	}
	void TearDown() override { unsetenv("BEKIT_INDEXD"); }

	std::string Database() const
	{
		return bekit::VolumeTable::Current()->ForPath(fLibrary)->database;
	}

	// count MP3 files in folders of 50, half "Rock", half "Jazz".
	void Library(int count, const std::string& below = "")
	{
		std::string top = fLibrary + (below.empty() ? "" : "/" + below);
		for (int i = 0; i < count; i++) {
			std::string dir = top + "/" + std::to_string(i / 50);
			if (i % 50 == 0)
				std::filesystem::create_directories(dir);
			AudioFixtures::WriteMp3(dir + "/" + std::to_string(i) + ".mp3",
				AudioFixtures::Id3v2(4,
					{{"TCON", {i % 2 ? "Jazz" : "Rock"}},
						{"TIT2", {"Title of the song number " + std::to_string(i)}},
						{"TPE1", {"Artist " + std::to_string(i % 7)}}}),
				2);
		}
	}

	int Run(const std::vector<std::string>& argv, std::string* out, std::string* err,
		double seconds = 60)
	{
		std::vector<std::string> full = argv;
		full[0] = kBin + "/" + full[0];
		return RunToEnd(full, out, err, seconds);
	}

	// Rows of Audio:Genre with `value`, read with SQLite alone.
	int Rows(const std::string& value)
	{
		sqlite3* db = nullptr;
		int rows = -1;
		if (sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
			sqlite3_stmt* statement = nullptr;
			sqlite3_prepare_v2(db,
				"SELECT count(*) FROM entries WHERE attr = CAST('Audio:Genre' AS BLOB)"
				" AND value = CAST(?1 AS BLOB)",
				-1, &statement, nullptr);
			sqlite3_bind_text(statement, 1, value.c_str(), -1, SQLITE_TRANSIENT);
			if (statement && sqlite3_step(statement) == SQLITE_ROW)
				rows = sqlite3_column_int(statement, 0);
			sqlite3_finalize(statement);
		}
		sqlite3_close(db);
		return rows;
	}

	// Whether another process holds the database's write lock now.
	bool WriteLockHeld()
	{
		sqlite3* db = nullptr;
		bool held = false;
		if (sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
			int code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
			held = code == SQLITE_BUSY;
			if (code == SQLITE_OK)
				sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
		}
		sqlite3_close(db);
		return held;
	}

	TempHome fHome;
	std::string fLibrary;
};

// The index's file system fills up during a first run.
TEST_F(IndexTruth, AFullIndexDiskIsReportedAsFailureNotSuccess)
{
	SmallDisk disk(fHome.Data(), 256 * 1024, 1000);
	if (!disk.Mounted())
		GTEST_SKIP() << "mounting a tmpfs is not allowed here";
	Library(800);
	std::string out, err;
	int status = Run({"tagwright", "-r", fLibrary}, &out, &err, 120);
	int rock = Rows("Rock"), jazz = Rows("Jazz");
	ASSERT_LT(rock + jazz, 800) << "the disk did not fill; nothing was shown";
	EXPECT_NE(status, 0) << out;
	EXPECT_EQ(out.find(" 0 failed"), std::string::npos) << out;
	EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
	EXPECT_NE(err.find(fLibrary + "/"), std::string::npos) << "no file named: " << err;
	// What it says it tagged has its rows.
	size_t tagged = size_t(atoi(out.c_str()));
	EXPECT_LE(tagged, size_t(rock + jazz)) << out;

	// query: a partial answer is not a success.
	status = Run({"query", "Audio:Genre == \"Jazz\""}, &out, &err);
	if (Count(out, "\n") < 400) {
		EXPECT_NE(status, 0) << "partial results with exit 0: " << Count(out, "\n") << " of 400";
		EXPECT_NE(err, "");
	}
	// reindex and addattr alike.
	status = Run({"reindex", "-r", "-f", fLibrary}, &out, &err, 120);
	if (Rows("Rock") + Rows("Jazz") < 800) {
		EXPECT_NE(status, 0) << err;
		EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
	}
	disk.FillBlocks();
	std::string file = fLibrary + "/3/150.mp3";
	status = Run({"addattr", "Audio:Genre", "Blues", file}, &out, &err);
	if (Rows("Blues") < 1) {
		EXPECT_NE(status, 0);
		EXPECT_NE(err.find(file), std::string::npos) << err;
		EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
	}
}

// Out of descriptors while hits are confirmed: every hit, or a failure said aloud.
TEST_F(IndexTruth, NoDescriptorsLeftNeverDropsAHitSilently)
{
	Library(10);
	std::string out, err;
	ASSERT_EQ(Run({"tagwright", "-q", "-r", fLibrary}, &out, &err), 0) << err;
	std::string query = kBin + "/query 'Audio:Genre == \"Rock\"'";
	for (int limit = 4; limit <= 16; limit++) {
		SCOPED_TRACE("ulimit -n " + std::to_string(limit));
		int status =
			RunToEnd({"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec " + query},
				&out, &err);
		if (status == 0) {
			EXPECT_EQ(Count(out, "\n"), 5u) << out << err;
		} else {
			EXPECT_NE(err, "") << "failed without a word";
		}
	}
}

// The volume bound into itself: every file is reached by two paths, and answered once.
TEST_F(IndexTruth, AFileReachedTwiceThroughABindMountIsOneHit)
{
	Library(6);
	std::string loop = fLibrary + "/sub/loop";
	std::filesystem::create_directories(loop);
	if (mount(fLibrary.c_str(), loop.c_str(), nullptr, MS_BIND, nullptr) != 0)
		GTEST_SKIP() << "bind mounts are not allowed here";
	std::string out, err;
	int tagged = Run({"tagwright", "-q", "-r", fLibrary}, &out, &err);
	// reindex walks into the bound tree too, and the index holds both paths.
	int reindexed = Run({"reindex", "-r", fLibrary}, &out, &err);
	int rows = Rows("Rock");
	int status = Run({"query", "Audio:Genre == \"Rock\""}, &out, &err);
	umount2(loop.c_str(), MNT_DETACH);
	EXPECT_EQ(tagged, 0) << err;
	EXPECT_EQ(reindexed, 0) << err;
	EXPECT_EQ(rows, 6) << "both paths indexed";
	EXPECT_EQ(status, 0) << err;
	EXPECT_EQ(Count(out, "\n"), 3u) << out;
	EXPECT_EQ(Count(out, "/sub/loop/"), 0u) << out;
}

// One keeper per data directory, whatever XDG_RUNTIME_DIR says; a lock name that is not a
// lock file starts none, and is named.
TEST_F(IndexTruth, OneKeeperServesADataDirectoryWhateverTheRuntimeDirectory)
{
	Library(2);
	std::string out, err;
	ASSERT_EQ(Run({"tagwright", "-q", "-r", fLibrary}, &out, &err), 0) << err;
	std::string lock = fHome.Data() + "/bekit/indexd.lock";
	std::string runtime = getenv("XDG_RUNTIME_DIR");
	std::string other = fHome.MakeDir("run-other");
	chmod(other.c_str(), 0700);
	ProcessRunner keeper({kBin + "/bekit-indexd"}, fHome.Root() + "/keeper");
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	auto holds = [&] {
		std::string text = ReadWholeFile(lock);
		return atoi(text.c_str()) == keeper.Pid();
	};
	while (!holds() && keeper.Running() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	ASSERT_TRUE(holds()) << keeper.Errors();
	// Others leave at once, with the runtime directory elsewhere or unset.
	setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
	EXPECT_EQ(Run({"bekit-indexd"}, &out, &err, 10), 0) << "a second keeper ran: " << err;
	unsetenv("XDG_RUNTIME_DIR");
	EXPECT_EQ(Run({"bekit-indexd"}, &out, &err, 10), 0) << "a second keeper ran: " << err;
	// And --stop from there reaches it.
	EXPECT_EQ(Run({"bekit-indexd", "--stop"}, &out, &err), 0) << err;
	EXPECT_EQ(keeper.Wait(30), 0);
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

	// A lock name that cannot be a lock: one line naming it, no keeper.
	unsetenv("BEKIT_INDEXD");
	struct Planted {
		const char* what;
		std::function<void()> plant;
	};
	const Planted planted[] = {
		{"a directory", [&] { mkdir(lock.c_str(), 0700); }},
		{"a FIFO", [&] { mkfifo(lock.c_str(), 0600); }},
		{"a symbolic link", [&] { symlink((fHome.Root() + "/elsewhere").c_str(), lock.c_str()); }},
	};
	for (const Planted& p : planted) {
		std::filesystem::remove_all(lock);
		p.plant();
		EXPECT_EQ(Run({"query", "Audio:Genre == \"Rock\""}, &out, &err), 0)
			<< p.what << ": " << err;
		EXPECT_EQ(Count(err, lock + " is " + p.what), 1u) << err;
		EXPECT_EQ(Count(out, "\n"), 1u) << out;
	}
	setenv("BEKIT_INDEXD", "off", 1);
	std::filesystem::remove_all(lock);
}

// The keeper stopped (SIGSTOP) in the middle of a catch-up: writers wait for it, say whom
// they wait for, and finish once it goes on.
TEST_F(IndexTruth, AStoppedKeeperDelaysWritersButFailsNone)
{
	Library(3000);
	std::string out, err;
	ASSERT_EQ(Run({"tagwright", "-q", "-r", fLibrary}, &out, &err, 300), 0) << err;
	// Changed behind the index's back: the keeper's catch-up has them all to read.
	for (int i = 0; i < 3000; i++) {
		std::string path =
			fLibrary + "/" + std::to_string(i / 50) + "/" + std::to_string(i) + ".mp3";
		lsetxattr(path.c_str(), "user.Audio:Genre", "Blues", 6, 0);
	}
	std::string lock = bekit::KeeperLauncher::LockPath(fHome.Data() + "/bekit");
	ProcessRunner keeper({kBin + "/bekit-indexd"}, fHome.Root() + "/keeper");
	// Stopped while it writes.
	bool stopped = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (!stopped && keeper.Running() && std::chrono::steady_clock::now() < deadline) {
		if (bekit::KeeperLauncher::Writer(lock) != keeper.Pid())
			continue;
		kill(keeper.Pid(), SIGSTOP);
		stopped = bekit::KeeperLauncher::Writer(lock) == keeper.Pid() && WriteLockHeld();
		if (!stopped)
			kill(keeper.Pid(), SIGCONT);
	}
	ASSERT_TRUE(stopped) << "never caught the keeper writing";
	std::string file = fLibrary + "/0/0.mp3";
	Library(40, "new");
	ProcessRunner addattr({kBin + "/addattr", "Audio:Genre", "Polka", file},
		fHome.Root() + "/addattr");
	ProcessRunner tagwright({kBin + "/tagwright", "-r", fLibrary + "/new"},
		fHome.Root() + "/tagwright");
	std::string waiting = "waiting for the index keeper (pid " + std::to_string(keeper.Pid()) + ")";
	EXPECT_TRUE(addattr.WaitForErrors(waiting, 60)) << addattr.Errors();
	EXPECT_TRUE(tagwright.WaitForErrors(waiting, 60)) << tagwright.Errors();
	// Still waiting, not failed, past any busy timeout the writers would otherwise have.
	std::this_thread::sleep_for(std::chrono::seconds(6));
	EXPECT_TRUE(addattr.Running());
	EXPECT_TRUE(tagwright.Running());
	kill(keeper.Pid(), SIGCONT);
	EXPECT_EQ(addattr.Wait(120), 0) << addattr.Errors();
	EXPECT_EQ(tagwright.Wait(120), 0) << tagwright.Errors();
	EXPECT_NE(tagwright.Output().find("40 tagged"), std::string::npos) << tagwright.Output();
	EXPECT_EQ(Run({"bekit-indexd", "--stop"}, &out, &err), 0);
	keeper.Wait(60);
	EXPECT_EQ(Rows("Polka"), 1);
	EXPECT_EQ(Rows("Blues"), 2999);
}

// A damaged index database is named, set aside for inspection and rebuilt from the files;
// one made by a newer build is named and left alone.
TEST_F(IndexTruth, ADamagedIndexIsSetAsideAndRebuiltFromTheFiles)
{
	Library(30);
	std::string out, err;
	ASSERT_EQ(Run({"tagwright", "-q", "-r", fLibrary}, &out, &err), 0) << err;
	ASSERT_EQ(Run({"mkindex", "Custom:Kept"}, &out, &err), 0) << err;
	std::string database = Database();
	ASSERT_EQ(Run({"reindex", "-r", fLibrary}, &out, &err), 0) << err;  // checkpointed, closed
	std::string good = ReadWholeFile(database);
	ASSERT_GT(good.size(), 8192u);
	auto damage = [&](size_t offset, size_t length) {
		std::string bytes = good;
		for (size_t i = offset; i < offset + length && i < bytes.size(); i++)
			bytes[i] = char(0xa5 ^ (i * 7));
		std::ofstream(database, std::ios::binary | std::ios::trunc) << bytes;
	};
	struct Case {
		const char* what;
		std::function<void()> harm;
		bool definitionsKept;  // the index made by hand comes back
	};
	const Case cases[] = {
		{"garbage over the header", [&] { damage(0, 100); }, false},
		{"garbage over a page of rows", [&] { damage(8192, 4096); }, true},
		{"a table dropped",
			[&] {
				std::ofstream(database, std::ios::binary | std::ios::trunc) << good;
				sqlite3* db = nullptr;
				sqlite3_open(database.c_str(), &db);
				sqlite3_exec(db, "DROP TABLE entries", nullptr, nullptr, nullptr);
				sqlite3_close(db);
			},
			true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		for (const auto& entry : std::filesystem::directory_iterator(fHome.Data() + "/bekit"))
			if (entry.path().string() != database)
				std::filesystem::remove(entry.path());
		c.harm();
		// Whatever meets the damage first names the file; by the second run at the latest
		// it is set aside and the index is whole again.
		int first = Run({"tagwright", "-r", fLibrary}, &out, &err);
		std::string said = err;
		if (first != 0 || said.find("set aside as") == std::string::npos) {
			EXPECT_NE(said.find(database), std::string::npos) << said;
			EXPECT_NE(said.find("damaged"), std::string::npos) << said;
			int second = Run({"tagwright", "-r", fLibrary}, &out, &err);
			said += "-- second run (" + std::to_string(second) + "):\n" + err;
		}
		EXPECT_NE(said.find(database + " is damaged"), std::string::npos) << said;
		EXPECT_NE(said.find("set aside as " + database + ".damaged-"), std::string::npos) << said;
		EXPECT_EQ(Run({"query", "Audio:Genre == \"Rock\""}, &out, &err), 0) << err;
		EXPECT_EQ(Count(out, "\n"), 15u) << out << err;
		EXPECT_EQ(Run({"lsindex"}, &out, &err), 0) << err;
		EXPECT_EQ(out.find("Custom:Kept") != std::string::npos, c.definitionsKept) << out;
		bool kept = false;
		for (const auto& entry : std::filesystem::directory_iterator(fHome.Data() + "/bekit"))
			kept = kept || entry.path().string().rfind(database + ".damaged-", 0) == 0;
		EXPECT_TRUE(kept) << "the damaged file is kept for inspection";
	}

	// A newer build's database: named as such, not called damaged, not touched.
	for (const auto& entry : std::filesystem::directory_iterator(fHome.Data() + "/bekit"))
		if (entry.path().string() != database)
			std::filesystem::remove(entry.path());
	std::ofstream(database, std::ios::binary | std::ios::trunc) << good;
	sqlite3* db = nullptr;
	sqlite3_open(database.c_str(), &db);
	sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA user_version = 99", nullptr, nullptr,
		nullptr);
	sqlite3_close(db);
	std::string newer = ReadWholeFile(database);
	EXPECT_NE(Run({"query", "Audio:Genre == \"Rock\""}, &out, &err), 0);
	EXPECT_NE(err.find(database + " was made by a newer version"), std::string::npos) << err;
	EXPECT_EQ(err.find("damaged"), std::string::npos) << err;
	EXPECT_TRUE(ReadWholeFile(database) == newer) << "the newer database was changed";
}

}  // namespace
