// The keeper as a user meets it: changes made by plain shell tools reach `query` and
// `query --live`; it survives being killed, overflows, and ends when asked or when its
// directories go.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "AudioFixtures.h"
#include "KeeperHarness.h"

namespace {

void Tag(const std::string& path, const std::string& genre)
{
	ASSERT_EQ(setxattr(path.c_str(), "user.Audio:Genre", genre.data(), genre.size(), 0), 0) << path;
}

std::string Q(const std::string& path)
{
	return "'" + path + "'";
}

// Process `pid`'s state letter ("R", "S", "T" stopped, "Z"...); empty when it is gone.
std::string State(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string pidField, command, state;
	return stat >> pidField >> command >> state ? state : std::string();
}

// Whether it is alive (not gone, not a zombie waiting for its reaper).
bool Running(pid_t pid)
{
	std::string state = State(pid);
	return !state.empty() && state != "Z" && state != "X";
}

}  // namespace

TEST_F(KeeperFixture, EveryKindOfShellChangeReachesQueryAndLiveQuery)
{
	fHome.WriteFile("volume/a/one");
	fHome.WriteFile("outside/three");
	fHome.WriteFile("outside/tree/x");
	fHome.WriteFile("outside/tree/sub/y");
	Tag(fOutside + "/three", "Rock");
	Tag(fOutside + "/tree/x", "Rock");
	Tag(fOutside + "/tree/sub/y", "Reggae");
	LiveQueryProcess live(fVolume, "Audio:Genre == R*");
	ASSERT_TRUE(live.WaitFor({}));

	struct Step {
		std::string command;
		std::set<std::string> matches;
	};
	std::vector<Step> steps = {
		{"setfattr -n user.Audio:Genre -v Rock " + Q(V("a/one")), {"a/one"}},
		{"cp -a " + Q(V("a/one")) + " " + Q(V("a/two")), {"a/one", "a/two"}},
		{"mkdir " + Q(V("b")) + " && mv " + Q(V("a/two")) + " " + Q(V("b/two")),
			{"a/one", "b/two"}},
		{"mv " + Q(V("a")) + " " + Q(V("c")), {"c/one", "b/two"}},
		{"mv " + Q(fOutside + "/three") + " " + Q(V("b/three")), {"c/one", "b/two", "b/three"}},
		{"mv " + Q(V("b/two")) + " " + Q(fOutside + "/two"), {"c/one", "b/three"}},
		// Another value that still matches: no line.
		{"setfattr -n user.Audio:Genre -v Rap " + Q(V("c/one")), {"c/one", "b/three"}},
		{"setfattr -x user.Audio:Genre " + Q(V("c/one")), {"b/three"}},
		{"cp -a " + Q(fOutside + "/tree") + " " + Q(V("tree")),
			{"b/three", "tree/x", "tree/sub/y"}},
		{"mkdir -p " + Q(V("d/e")) + " && mv " + Q(V("tree")) + " " + Q(V("d/e/tree")),
			{"b/three", "d/e/tree/x", "d/e/tree/sub/y"}},
		{"rm " + Q(V("b/three")), {"d/e/tree/x", "d/e/tree/sub/y"}},
		{"setfattr -n user.Audio:Genre -v Jazz " + Q(V("d/e/tree/x")), {"d/e/tree/sub/y"}},
		{"mv " + Q(V("d")) + " " + Q(fOutside + "/d"), {}},
		{"mv " + Q(fOutside + "/d") + " " + Q(V("d2")), {"d2/e/tree/sub/y"}},
		{"rm -r " + Q(V("d2")), {}},
		{"mkdir " + Q(V("f")) + " && mv " + Q(fOutside + "/two") + " " + Q(V("f/two")), {"f/two"}},
		// Renamed within its directory; then its content rewritten, which changes no match.
		{"mv " + Q(V("f/two")) + " " + Q(V("f/renamed")), {"f/renamed"}},
		{"echo more >> " + Q(V("f/renamed")), {"f/renamed"}},
	};
	// rsync writes a hidden temporary beside each file and renames it into place.
	if (Shell("command -v rsync >/dev/null") == 0)
		steps.push_back({"rsync -aX " + Q(fOutside + "/tree/") + " " + Q(V("r")),
			{"f/renamed", "r/x", "r/sub/y"}});
	size_t lines = 0;
	std::set<std::string> before;
	for (const Step& step : steps) {
		ASSERT_EQ(Shell(step.command), 0) << step.command;
		EXPECT_TRUE(WaitForQuery(step.matches))
			<< step.command << ": query has " << ::testing::PrintToString(Query());
		EXPECT_TRUE(live.WaitFor(step.matches))
			<< step.command << ": live query has " << ::testing::PrintToString(live.Matches());
		for (const std::string& path : before)
			lines += !step.matches.count(path);
		for (const std::string& path : step.matches)
			lines += !before.count(path);
		before = step.matches;
	}
	// One line per file that started or stopped matching, none for the value that still
	// matched; "+" only of a non-match, "-" only of a match.
	EXPECT_EQ(live.Contradictions(), 0);
	EXPECT_EQ(live.Lines().size(), lines) << ::testing::PrintToString(live.Lines());
	EXPECT_EQ(live.Stop(), 0);
}

TEST_F(KeeperFixture, LiveQueryStartsWithTheCurrentMatchesAndEndsCleanlyOnSigint)
{
	fHome.WriteFile("volume/old");
	ASSERT_EQ(Shell("setfattr -n user.Audio:Genre -v Rock " + Q(V("old"))), 0);
	ASSERT_TRUE(WaitForQuery({"old"}));
	LiveQueryProcess live(fVolume, "Audio:Genre == R*");
	ASSERT_TRUE(live.WaitFor({"old"}));
	EXPECT_EQ(live.Lines(), std::vector<std::string>{"= " + V("old")});
	EXPECT_EQ(live.Stop(SIGINT), 0);
}

TEST_F(KeeperFixture, AKeeperKilledInTheMiddleOfABurstMissesNothingOnceRestarted)
{
	const int kFiles = 600;
	std::set<std::string> renamed, added;
	for (int i = 0; i < kFiles; i++) {
		std::string name = "burst/f" + std::to_string(i);
		Tag(fHome.WriteFile("volume/" + name), "Rock");
		renamed.insert("burst/g" + std::to_string(i));
		added.insert("burst/n" + std::to_string(i));
	}
	std::set<std::string> tagged;
	for (int i = 0; i < kFiles; i++)
		tagged.insert("burst/f" + std::to_string(i));
	ASSERT_TRUE(WaitForQuery(tagged)) << Query().size() << " of " << kFiles;
	std::set<std::string> all = renamed;
	all.insert(added.begin(), added.end());

	// Other programs rename every file and tag as many new ones, while the keeper is
	// killed part way.
	std::string burst = "cd " + Q(V("burst")) + " && for i in $(seq 0 " + std::to_string(kFiles - 1)
		+ "); do mv f$i g$i; : > n$i; setfattr -n user.Audio:Genre -v Rock n$i; done";
	std::thread others([&]() { Shell(burst); });
	auto deadline = Deadline();
	while (Query().count("burst/g" + std::to_string(kFiles / 4)) == 0
		&& std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	pid_t keeper = Keeper();
	ASSERT_GT(keeper, 0);
	kill(keeper, SIGKILL);
	ASSERT_TRUE(WaitForKeeper(false));
	others.join();
	// The next kit program to open the index brings the keeper back, which catches up.
	Query();
	ASSERT_TRUE(WaitForKeeper(true));
	EXPECT_TRUE(WaitForQuery(all)) << Query().size() << " of " << all.size();
}

TEST_F(KeeperFixture, OneKeeperPerUserEndingWhenAskedOrWhenItsDirectoriesGo)
{
	pid_t first = Keeper();
	// A second one leaves at once: the lock is held.
	EXPECT_EQ(Shell(fBin + "/bekit-indexd"), 0);
	EXPECT_EQ(Keeper(), first);

	EXPECT_EQ(Tool("bekit-indexd --stop"), 0);
	EXPECT_EQ(Keeper(), 0);
	ASSERT_EQ(Tool("query -d " + fVolume + " 'Audio:Genre == x'"), 0);
	ASSERT_TRUE(WaitForKeeper(true));

	// The data directory removed (as a test's home is): the keeper ends by itself. The
	// keeper may still be writing its index's journal there while it goes, as it would
	// under `rm -rf`: removed until nothing is left.
	std::string data = fHome.Data() + "/bekit";
	auto gone = Deadline();
	std::error_code error;
	while (std::filesystem::remove_all(data, error),
		std::filesystem::exists(data) && std::chrono::steady_clock::now() < gone)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_FALSE(std::filesystem::exists(data)) << error.message();
	EXPECT_TRUE(WaitForKeeper(false));

	// So it does when its lock file goes (another keeper could start beside it otherwise):
	// watched by its pid.
	ASSERT_EQ(Tool("mkindex -d " + fVolume + " Audio:Genre"), 0);
	ASSERT_TRUE(WaitForKeeper(true));
	pid_t third = Keeper();
	std::filesystem::remove(fHome.Data() + "/bekit/indexd.lock");
	auto deadline = Deadline();
	while (Running(third) && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_FALSE(Running(third));
}

TEST_F(KeeperFixture, DisabledNoKeeperStartsAndQueriesStillConfirmTheirHits)
{
	Tool("bekit-indexd --stop");
	ASSERT_EQ(Keeper(), 0);
	setenv("BEKIT_INDEXD", "off", 1);
	std::string file = fHome.WriteFile("volume/one");
	ASSERT_EQ(Tool("addattr Audio:Genre Rock " + file), 0);
	EXPECT_EQ(Query(), std::set<std::string>{"one"});
	ASSERT_EQ(Shell("rm " + Q(file)), 0);
	EXPECT_EQ(Query(), std::set<std::string>{});
	EXPECT_EQ(Keeper(), 0);
	unsetenv("BEKIT_INDEXD");
}

TEST_F(KeeperFixture, AnOverflowedQueueIsCaughtUpWithOneWarning)
{
	std::string trace = fHome.Root() + "/trace.jsonl";
	Tool("bekit-indexd --stop");
	setenv("BEKIT_TRACE", trace.c_str(), 1);
	Query();
	ASSERT_TRUE(WaitForKeeper(true));
	pid_t keeper = Keeper();
	// Once the keeper has seen a file of the directory, it watches the directory.
	Tag(fHome.WriteFile("volume/many/seen"), "Rock");
	std::set<std::string> expected = {"many/seen"};
	ASSERT_TRUE(WaitForQuery(expected));
	// Stopped, the keeper reads nothing while far more events than the kernel queues
	// (fs.inotify.max_queued_events, 16384 by default) arrive.
	// kill() returns before the stop takes: until then the keeper may still be reading.
	kill(keeper, SIGSTOP);
	auto deadline = Deadline();
	while (State(keeper) != "T" && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_EQ(State(keeper), "T");
	long queued = 16384;
	if (FILE* limit = fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
		if (fscanf(limit, "%ld", &queued) != 1)
			queued = 16384;
		fclose(limit);
	}
	for (long i = 0; i < queued / 2 + 100; i++) {
		std::string path = V("many/f" + std::to_string(i));
		int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
		ASSERT_GE(fd, 0);
		close(fd);
		if (i % 97 == 0) {
			Tag(path, "Rock");
			expected.insert("many/f" + std::to_string(i));
		}
	}
	kill(keeper, SIGCONT);
	EXPECT_TRUE(WaitForQuery(expected)) << Query().size() << " of " << expected.size();
	unsetenv("BEKIT_TRACE");
	std::string lines = ReadWholeFile(trace);
	size_t warnings = 0;
	for (size_t at = lines.find("overflowed"); at != std::string::npos;
		 at = lines.find("overflowed", at + 1))
		warnings++;
	EXPECT_EQ(warnings, 1u) << lines;
}

TEST_F(KeeperFixture, AWatchLimitReachedIsOneWarningAndTheTreeIsCaughtUp)
{
	std::string trace = fHome.Root() + "/trace.jsonl";
	Tool("bekit-indexd --stop");
	for (const char* dir : {"a/b/c/d", "e/f/g/h"})
		Tag(fHome.WriteFile("volume/" + std::string(dir) + "/deep"), "Rock");
	setenv("BEKIT_TRACE", trace.c_str(), 1);
	setenv("BEKIT_INDEXD_WATCH_LIMIT", "3", 1);
	Query();
	unsetenv("BEKIT_INDEXD_WATCH_LIMIT");
	unsetenv("BEKIT_TRACE");
	ASSERT_TRUE(WaitForKeeper(true));
	// Found by the catch-up, though their directories are past the limit.
	EXPECT_TRUE(WaitForQuery({"a/b/c/d/deep", "e/f/g/h/deep"}));
	// The watched top is still followed, and the warning is not repeated.
	Tag(fHome.WriteFile("volume/top"), "Rock");
	fHome.MakeDir("volume/i/j");
	EXPECT_TRUE(WaitForQuery({"a/b/c/d/deep", "e/f/g/h/deep", "top"}));
	std::string lines = ReadWholeFile(trace);
	size_t warnings = 0;
	for (size_t at = lines.find("watch limit"); at != std::string::npos;
		 at = lines.find("watch limit", at + 1))
		warnings++;
	EXPECT_EQ(warnings, 1u) << lines;
}

TEST_F(KeeperFixture, WatchedTreesHaveTheirNewMusicTaggedAndNothingElseIsTouched)
{
	std::string music = fHome.MakeDir("volume/music");
	fHome.MakeDir("volume/other");
	ASSERT_EQ(Tool("tagwright --watch " + music), 0);
	std::string tag = AudioFixtures::Id3v2(4, {{"TCON", {"Rock"}}, {"TIT2", {"Song"}}});
	std::string source = fOutside + "/song.mp3";
	AudioFixtures::WriteMp3(source, tag);
	ASSERT_EQ(Shell("cp " + Q(source) + " " + Q(music + "/song.mp3") + " && cp " + Q(source) + " "
				  + Q(V("other/song.mp3"))),
		0);
	EXPECT_TRUE(WaitForQuery({"music/song.mp3"}));
	// The copy outside the watched tree and the source stay as they were.
	char buffer[64];
	EXPECT_LT(getxattr(V("other/song.mp3").c_str(), "user.Audio:Genre", buffer, sizeof buffer), 0);
	EXPECT_LT(getxattr(source.c_str(), "user.Audio:Genre", buffer, sizeof buffer), 0);

	ASSERT_EQ(Tool("tagwright --unwatch " + music), 0);
	ASSERT_EQ(Shell("cp " + Q(source) + " " + Q(music + "/later.mp3")), 0);
	// The keeper follows the list: after the next change it has seen, later.mp3 is still
	// untouched.
	ASSERT_EQ(Shell("setfattr -n user.Audio:Genre -v Rock " + Q(V("other/song.mp3"))), 0);
	EXPECT_TRUE(WaitForQuery({"music/song.mp3", "other/song.mp3"}));
	EXPECT_LT(getxattr((music + "/later.mp3").c_str(), "user.Audio:Genre", buffer, sizeof buffer),
		0);
}
