// The keeper's word for an index: reads it vouches for see every change made before them,
// and every event that must withdraw it does, with the read after it still right.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include <sqlite3.h>

#include <Entry.h>
#include <File.h>
#include <Node.h>
#include <OS.h>
#include <Path.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "IndexVoucher.h"
#include "KeeperHarness.h"
#include "ReadCache.h"
#include "VolumeTable.h"

namespace {

std::string Q(const std::string& path)
{
	return "'" + path + "'";
}

void Tag(const std::string& path, const std::string& genre)
{
	ASSERT_EQ(setxattr(path.c_str(), "user.Audio:Genre", genre.data(), genre.size(), 0), 0) << path;
}

std::string State(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string pidField, command, state;
	return stat >> pidField >> command >> state ? state : std::string();
}

// What a caller that reads every hit's value sees, in the live discovery's steps: per hit its
// leaf, then the status of each step, the size reported and the bytes read.
std::string ReadEveryHit()
{
	std::string seen;
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		BQuery query;
		query.SetVolume(&volume);
		query.SetPredicate("('Audio:Genre'='*')");
		query.Fetch();
		BFile file;
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK) {
			seen +=
				std::string(ref.name) + ": open " + std::to_string(file.SetTo(&ref, B_READ_ONLY));
			attr_info info;
			status_t status = file.InitCheck() == B_OK ? file.GetAttrInfo("Audio:Genre", &info) : 1;
			if (status == B_OK) {
				std::string bytes(size_t(info.size), '?');
				ssize_t read =
					file.ReadAttr("Audio:Genre", B_STRING_TYPE, 0, bytes.data(), bytes.size());
				bytes.resize(read > 0 ? size_t(read) : 0);
				seen += ", size " + std::to_string(info.size) + ", read " + std::to_string(read)
					+ " [" + bytes + "]";
			} else if (status != 1)
				seen += ", info " + std::to_string(status);
			seen += "\n";
		}
	}
	return seen;
}

std::string Unvouched()
{
	setenv("BEKIT_VOUCHER", "off", 1);
	std::string seen = ReadEveryHit();
	unsetenv("BEKIT_VOUCHER");
	return seen;
}

class Voucher : public KeeperFixture {
protected:
	bool Vouched() const
	{
		bekit::IndexVoucher voucher;
		return voucher.Ask(bekit::VolumeInfo{0, fVolume, ""});
	}
	bool WaitForVouched() const
	{
		auto deadline = Deadline();
		while (!Vouched()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return true;
	}
	// `lsindex -v Audio:Genre`: count by value.
	std::map<std::string, int> Counts() const
	{
		std::map<std::string, int> counts;
		std::string command = fBin + "/lsindex -d " + Q(fVolume) + " -v Audio:Genre 2>/dev/null";
		FILE* out = popen(command.c_str(), "r");
		char line[4096];
		while (out && fgets(line, sizeof line, out)) {
			std::string text(line);
			size_t tab = text.find('\t');
			if (tab != std::string::npos && text.back() == '\n')
				counts[text.substr(tab + 1, text.size() - tab - 2)] =
					std::stoi(text.substr(0, tab));
		}
		if (out)
			pclose(out);
		return counts;
	}
	// The refs of the Rock files, collected in this process as a program collects them.
	std::vector<entry_ref> Collect() const
	{
		BVolume volume;
		BVolumeRoster roster;
		std::vector<entry_ref> refs;
		while (roster.GetNextVolume(&volume) == B_OK) {
			BQuery query;
			query.SetVolume(&volume);
			query.SetPredicate("Audio:Genre == Rock");
			if (query.Fetch() != B_OK)
				continue;
			entry_ref ref;
			while (query.GetNextRef(&ref) == B_OK)
				refs.push_back(ref);
		}
		return refs;
	}
	// What the refs resolve to, as a playlist writer resolves them, relative to the volume.
	std::set<std::string> Resolved(const std::vector<entry_ref>& refs) const
	{
		std::set<std::string> paths;
		for (const entry_ref& ref : refs) {
			BEntry entry;
			if (entry.SetTo(&ref, false) != B_OK || !entry.Exists())
				continue;
			BPath path(&entry);
			paths.insert(path.Path() ? path.Path() : "(none)");
		}
		return Relative(paths);
	}
	static bool OnWord(const entry_ref& ref)
	{
		bekit::ReadCache::Stamp stamp;
		bool onWord = false;
		return bekit::ReadCache::Vouched(&ref, system_time(), &stamp, &onWord) && onWord;
	}
	// Past the read cache's age: a confirmation by a look no longer holds.
	static void PastTheLookAge()
	{
		std::this_thread::sleep_for(std::chrono::microseconds(bekit::ReadCache::kMaxAge + 50000));
	}
	void StopKeeper(pid_t keeper) const
	{
		kill(keeper, SIGSTOP);
		auto deadline = Deadline();
		while (State(keeper) != "T" && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		ASSERT_EQ(State(keeper), "T");
	}
};

}  // namespace

// No wait between a change and the read: the read's barrier is what brings the change in.
TEST_F(Voucher, AVouchedReadSeesEveryChangeMadeJustBeforeIt)
{
	Tag(fHome.WriteFile("volume/a/one"), "Jazz");
	ASSERT_TRUE(WaitForVouched());
	struct Step {
		std::string command;
		std::set<std::string> matches;
	};
	std::vector<Step> steps = {
		{"setfattr -n user.Audio:Genre -v Rock " + Q(V("a/one")), {"a/one"}},
		// Directories made faster than the keeper can watch them, a file in the deepest.
		{"mkdir -p " + Q(V("n/o/p/q")) + " && : > " + Q(V("n/o/p/q/f"))
				+ " && setfattr -n user.Audio:Genre -v Rock " + Q(V("n/o/p/q/f")),
			{"a/one", "n/o/p/q/f"}},
		{"mv " + Q(V("a")) + " " + Q(V("c")), {"c/one", "n/o/p/q/f"}},
		{"setfattr -n user.Audio:Genre -v Reggae " + Q(V("n/o/p/q/f")) + " && mv "
				+ Q(V("n/o/p/q/f")) + " " + Q(V("n/o/g")),
			{"c/one", "n/o/g"}},
		{"setfattr -n user.Audio:Genre -v Jazz " + Q(V("c/one")), {"n/o/g"}},
		{"rm -r " + Q(V("n")), {}},
	};
	for (const Step& step : steps) {
		ASSERT_EQ(Shell(step.command), 0) << step.command;
		EXPECT_EQ(Relative(Query()), step.matches) << step.command;
		int rock = 0;
		for (const auto& [value, count] : Counts())
			if (value[0] == 'R')
				rock += count;
		EXPECT_EQ(rock, int(step.matches.size())) << step.command;
		EXPECT_TRUE(Vouched()) << step.command;
	}
}

TEST_F(Voucher, AStoppedOrKilledKeeperVouchesForNothingAndReadsStillConfirm)
{
	Tag(fHome.WriteFile("volume/a/one"), "Rock");
	Tag(fHome.WriteFile("volume/a/two"), "Rock");
	Tag(fHome.WriteFile("volume/a/three"), "Rock");
	ASSERT_TRUE(WaitForQuery({"a/one", "a/two", "a/three"}));
	ASSERT_TRUE(WaitForVouched());
	pid_t keeper = Keeper();
	ASSERT_GT(keeper, 0);
	StopKeeper(keeper);
	EXPECT_FALSE(Vouched());
	// A file gone while the keeper is stopped is no hit and counts nowhere.
	ASSERT_EQ(Shell("rm " + Q(V("a/one"))), 0);
	EXPECT_EQ(Relative(Query()), (std::set<std::string>{"a/two", "a/three"}));
	EXPECT_EQ(Counts(), (std::map<std::string, int>{{"Rock", 2}}));
	kill(keeper, SIGCONT);
	EXPECT_TRUE(WaitForVouched());
	kill(keeper, SIGKILL);
	ASSERT_TRUE(WaitForKeeper(false));
	// Gone before anything else could start a keeper: the socket file is left, unanswered.
	EXPECT_FALSE(Vouched());
	ASSERT_EQ(Shell("setfattr -n user.Audio:Genre -v Jazz " + Q(V("a/two"))), 0);
	EXPECT_EQ(Relative(Query()), (std::set<std::string>{"a/three"}));
}

// A ref taken on the keeper's word is resolved without a look for as long as the index is
// unchanged and the keeper still vouches; a change by another program, or a keeper that no
// longer answers, ends that, and the ref is looked at again.
TEST_F(Voucher, RefsTakenOnTheWordLastUntilAChangeOrAStoppedKeeper)
{
	for (const char* file : {"a/one", "a/two", "b/three", "b/four"})
		Tag(fHome.WriteFile("volume/" + std::string(file)), "Rock");
	ASSERT_TRUE(WaitForQuery({"a/one", "a/two", "b/three", "b/four"}));
	ASSERT_TRUE(WaitForVouched());

	std::vector<entry_ref> refs = Collect();
	ASSERT_EQ(refs.size(), 4u);
	PastTheLookAge();
	for (const entry_ref& ref : refs)
		EXPECT_TRUE(OnWord(ref)) << ref.name;

	// Other programs: a file removed, a directory renamed.
	ASSERT_EQ(Shell("rm " + Q(V("a/one")) + " && mv " + Q(V("b")) + " " + Q(V("c"))), 0);
	PastTheLookAge();
	std::set<std::string> resolved = Resolved(refs);
	EXPECT_EQ(resolved.count("a/one"), 0u);
	EXPECT_EQ(resolved.count("b/three") + resolved.count("b/four"), 0u);
	EXPECT_EQ(resolved.count("a/two"), 1u);
	for (const entry_ref& ref : refs)
		EXPECT_FALSE(OnWord(ref)) << ref.name;

	// A stopped keeper answers nothing: the next check ends the epoch.
	refs = Collect();
	ASSERT_EQ(refs.size(), 3u);
	pid_t keeper = Keeper();
	ASSERT_GT(keeper, 0);
	StopKeeper(keeper);
	ASSERT_EQ(unlink(V("a/two").c_str()), 0);
	PastTheLookAge();
	EXPECT_EQ(Resolved(refs), (std::set<std::string>{"c/three", "c/four"}));
	kill(keeper, SIGCONT);

	// This process's own write through the kit ends it too.
	ASSERT_TRUE(WaitForVouched());
	refs = Collect();
	ASSERT_EQ(refs.size(), 2u);
	BNode node(V("c/three").c_str());
	ASSERT_EQ(node.WriteAttr("x", B_STRING_TYPE, 0, "1", 2), 2);
	PastTheLookAge();
	for (const entry_ref& ref : refs)
		EXPECT_FALSE(OnWord(ref)) << ref.name;
}

// Where an index listing has made the rows' write generations, a change that leaves every
// row as it was (a file without indexed values written in the tree, as a playlist is)
// keeps the epoch; a row changed still ends it.
TEST_F(Voucher, WithRowGenerationsOnlyAChangedRowEndsTheEpoch)
{
	for (const char* file : {"a/one", "a/two"})
		Tag(fHome.WriteFile("volume/" + std::string(file)), "Rock");
	ASSERT_TRUE(WaitForQuery({"a/one", "a/two"}));
	ASSERT_EQ(Counts(), (std::map<std::string, int>{{"Rock", 2}}));
	ASSERT_TRUE(WaitForVouched());

	std::vector<entry_ref> refs = Collect();
	ASSERT_EQ(refs.size(), 2u);
	ASSERT_EQ(
		Shell("printf 'line\\n' > " + Q(V("a/list")) + " && printf 'more\\n' >> " + Q(V("a/list"))),
		0);
	PastTheLookAge();
	for (const entry_ref& ref : refs)
		EXPECT_TRUE(OnWord(ref)) << ref.name;

	ASSERT_EQ(Shell("setfattr -n user.Audio:Genre -v Jazz " + Q(V("a/one"))), 0);
	PastTheLookAge();
	EXPECT_EQ(Resolved(refs), (std::set<std::string>{"a/one", "a/two"}));
	for (const entry_ref& ref : refs)
		EXPECT_FALSE(OnWord(ref)) << ref.name;
}

// The events of a change are lost in the overflow: a voucher kept through it would answer
// the index's stale row.
TEST_F(Voucher, AnOverflowWithdrawsItUntilTheTreeIsCaughtUp)
{
	std::string moved = fHome.WriteFile("volume/many/moved");
	Tag(moved, "Rock");
	ASSERT_TRUE(WaitForQuery({"many/moved"}));
	ASSERT_TRUE(WaitForVouched());
	pid_t keeper = Keeper();
	StopKeeper(keeper);
	long queued = 16384;
	if (FILE* limit = fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
		if (fscanf(limit, "%ld", &queued) != 1)
			queued = 16384;
		fclose(limit);
	}
	// Two files in turn, so that no event folds into the one before it; the queue is full
	// when the change that matters comes.
	std::string a = fHome.WriteFile("volume/many/a"), b = fHome.WriteFile("volume/many/b");
	for (long i = 0; i < queued + 100; i++)
		ASSERT_EQ(setxattr((i % 2 ? a : b).c_str(), "user.x", "1", 1, 0), 0);
	ASSERT_EQ(rename(moved.c_str(), V("many/gone").c_str()), 0);
	ASSERT_EQ(setxattr(V("many/gone").c_str(), "user.Audio:Genre", "Jazz", 4, 0), 0);
	kill(keeper, SIGCONT);
	EXPECT_EQ(Relative(Query()), std::set<std::string>{});
	EXPECT_EQ(Counts().count("Rock"), 0u);
	// Caught up, it vouches again.
	EXPECT_TRUE(WaitForVouched());
	EXPECT_EQ(Counts(), (std::map<std::string, int>{{"Jazz", 1}}));
}

TEST_F(Voucher, AWatchLimitReachedWithdrawsItForGood)
{
	Tool("bekit-indexd --stop");
	for (const char* dir : {"a/b/c/d", "e/f/g/h"})
		Tag(fHome.WriteFile("volume/" + std::string(dir) + "/deep"), "Rock");
	setenv("BEKIT_INDEXD_WATCH_LIMIT", "3", 1);
	Query();
	unsetenv("BEKIT_INDEXD_WATCH_LIMIT");
	ASSERT_TRUE(WaitForKeeper(true));
	ASSERT_TRUE(WaitForQuery({"a/b/c/d/deep", "e/f/g/h/deep"}));
	EXPECT_FALSE(Vouched());
	// A change in a directory past the limit reports nothing: the reads confirm it.
	ASSERT_EQ(Shell("setfattr -n user.Audio:Genre -v Jazz " + Q(V("a/b/c/d/deep"))), 0);
	EXPECT_EQ(Relative(Query()), std::set<std::string>{"e/f/g/h/deep"});
	EXPECT_EQ(Counts(), (std::map<std::string, int>{{"Jazz", 1}, {"Rock", 1}}));
	EXPECT_FALSE(Vouched());
}

// A mount over a watched directory tells its watch nothing; the files under it are hidden.
TEST_F(Voucher, AMountBelowTheVolumeWithdrawsItAndHidesWhatItCovers)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "mounting needs root";
	Tag(fHome.WriteFile("volume/covered/one"), "Rock");
	Tag(fHome.WriteFile("volume/kept/two"), "Rock");
	ASSERT_TRUE(WaitForQuery({"covered/one", "kept/two"}));
	ASSERT_TRUE(WaitForVouched());
	struct Mount {
		std::string at;
		~Mount() { umount2(at.c_str(), MNT_DETACH); }
	} covering{V("covered")};
	ASSERT_EQ(mount("tmpfs", covering.at.c_str(), "tmpfs", 0, "size=1m"), 0) << strerror(errno);
	EXPECT_EQ(Relative(Query()), std::set<std::string>{"kept/two"});
	EXPECT_EQ(Counts(), (std::map<std::string, int>{{"Rock", 1}}));
	// Caught up, it vouches again, for what it watches.
	EXPECT_TRUE(WaitForVouched());
	EXPECT_EQ(Relative(Query()), std::set<std::string>{"kept/two"});
	ASSERT_EQ(umount2(covering.at.c_str(), MNT_DETACH), 0);
	EXPECT_TRUE(WaitForQuery({"covered/one", "kept/two"}));
}

// The volume's root replaced by another file system: the volume is offline, its index kept
// and not answered for; back, it is answered again.
TEST_F(Voucher, AVolumeGoingOfflineWithdrawsIt)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "mounting needs root";
	Tag(fHome.WriteFile("volume/a/one"), "Rock");
	ASSERT_TRUE(WaitForQuery({"a/one"}));
	ASSERT_TRUE(WaitForVouched());
	struct Mount {
		std::string at;
		~Mount() { umount2(at.c_str(), MNT_DETACH); }
	} away{fVolume};
	ASSERT_EQ(mount("tmpfs", away.at.c_str(), "tmpfs", 0, "size=1m"), 0) << strerror(errno);
	EXPECT_EQ(Relative(Query()), std::set<std::string>{});
	EXPECT_FALSE(Vouched());
	ASSERT_EQ(umount2(away.at.c_str(), MNT_DETACH), 0);
	EXPECT_TRUE(WaitForQuery({"a/one"}));
	EXPECT_TRUE(WaitForVouched());
}

// The word spares the files their reads, never their bytes: a string with or without its
// NUL, empty either way, not UTF-8, with bytes after its NUL, a directory carrying one, and a
// value changed by another program just before the read.
TEST_F(Voucher, HitsReadOnTheWordShowTheFilesExactBytes)
{
	const std::vector<std::pair<std::string, std::string>> values = {
		{"a/nul", std::string("Rock\0", 5)},
		{"a/bare", "Rock"},
		{"a/empty-nul", std::string("\0", 1)},
		{"a/empty", ""},
		{"a/latin", "Caf\xe9 \xff"},
		{"a/after-nul", std::string("Jazz\0live", 9)},
		{"b/file", "Blues"},
	};
	for (const auto& [leaf, bytes] : values)
		Tag(fHome.WriteFile("volume/" + leaf), bytes);
	Tag(fHome.MakeDir("volume/b/sub"), "Blues");
	// Written through the kit as well as by other programs.
	BNode kit(fHome.WriteFile("volume/a/kit").c_str());
	ASSERT_EQ(kit.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, "Kit", 4), 4);
	ASSERT_TRUE(WaitForVouched());
	Tag(V("a/bare"), "Reggae");

	std::string vouched = ReadEveryHit();
	EXPECT_TRUE(Vouched());
	EXPECT_EQ(vouched, Unvouched());
	EXPECT_EQ(vouched,
		"empty: open 0, size 0, read 0 []\n"
		"empty-nul: open 0, size 1, read 1 ["
			+ std::string("\0", 1)
			+ "]\n"
			  "file: open 0, size 5, read 5 [Blues]\n"
			  "sub: open "
			+ std::to_string(B_IS_A_DIRECTORY)
			+ "\n"
			  "latin: open 0, size 6, read 6 [Caf\xe9 \xff]\n"
			  "after-nul: open 0, size 9, read 9 ["
			+ std::string("Jazz\0live", 9)
			+ "]\n"
			  "kit: open 0, size 4, read 4 ["
			+ std::string("Kit\0", 4)
			+ "]\n"
			  "bare: open 0, size 6, read 6 [Reggae]\n"
			  "nul: open 0, size 5, read 5 ["
			+ std::string("Rock\0", 5) + "]\n");
}

// An index written by a build that kept no tails (the bits above the type code) is read
// right, from the files, and the keeper's next catch-up gives its rows their tails.
TEST_F(Voucher, RowsWithoutTailsAreReadFromTheFilesUntilTheKeeperCatchesUp)
{
	Tag(fHome.WriteFile("volume/a/nul"), std::string("Rock\0", 5));
	Tag(fHome.WriteFile("volume/a/bare"), "Rock");
	ASSERT_TRUE(WaitForVouched());
	std::string before = Unvouched();
	const bekit::VolumeInfo* volume = bekit::VolumeTable::Current()->ForPath(fVolume);
	ASSERT_NE(volume, nullptr);
	sqlite3* db = nullptr;
	ASSERT_EQ(sqlite3_open(volume->database.c_str(), &db), SQLITE_OK);
	auto withTails = [db] {
		sqlite3_stmt* statement = nullptr;
		int answer = -1;
		if (sqlite3_prepare_v2(db, "SELECT count(*) FROM entries WHERE type > 4294967295", -1,
				&statement, nullptr)
				== SQLITE_OK
			&& sqlite3_step(statement) == SQLITE_ROW)
			answer = sqlite3_column_int(statement, 0);
		sqlite3_finalize(statement);
		return answer;
	};
	EXPECT_EQ(withTails(), 2);
	ASSERT_EQ(
		sqlite3_exec(db, "UPDATE entries SET type = type & 4294967295", nullptr, nullptr, nullptr),
		SQLITE_OK);

	EXPECT_EQ(ReadEveryHit(), before);
	EXPECT_TRUE(Vouched());
	EXPECT_EQ(withTails(), 0);

	// A keeper starting (on demand, as after an upgrade) catches the tree up.
	ASSERT_EQ(Tool("bekit-indexd --stop"), 0);
	ASSERT_TRUE(WaitForKeeper(false));
	ASSERT_EQ(Tool("lsindex -d " + fVolume), 0);
	ASSERT_TRUE(WaitForKeeper(true));
	ASSERT_TRUE(WaitForVouched());
	EXPECT_EQ(withTails(), 2);
	EXPECT_EQ(ReadEveryHit(), before);
	sqlite3_close(db);
}
