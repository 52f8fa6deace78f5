// Killing the real tagwright, reindex and addattr/rmattr at every step of the index write
// path (BEKIT_DEBUG_KILL_AT) and at random moments (SIGKILL), then letting another kit
// program open the index, and checking file by file that its rows are the attributes.
//
// BEKIT_CRASH_LONG=1 runs the long version: a few thousand files, every step at several
// passages, 50 random kills of each tool (scripts/long-runs --crash-only).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <Entry.h>
#include <SupportDefs.h>

#include "AudioFixtures.h"
#include "FileStamp.h"
#include "TempHome.h"
#include "VolumeTable.h"

extern char** environ;

namespace {

bool Long()
{
	const char* value = getenv("BEKIT_CRASH_LONG");
	return value && *value && strcmp(value, "0") != 0;
}

// What a run ended with.
struct Ending {
	bool killed = false;  // by SIGKILL
	int status = -1;      // the exit status otherwise
};

pid_t Start(const std::string& tool, const std::vector<std::string>& args,
	const std::string& killAt)
{
	std::string program = std::string(BEKIT_BIN_DIR) + "/" + tool;
	std::vector<std::string> env;
	for (char** e = environ; *e; e++) {
		if (strncmp(*e, "BEKIT_DEBUG_KILL_AT=", 20) != 0)
			env.emplace_back(*e);
	}
	if (!killAt.empty())
		env.push_back("BEKIT_DEBUG_KILL_AT=" + killAt);
	std::vector<char*> argv{const_cast<char*>(program.c_str())};
	for (const std::string& arg : args)
		argv.push_back(const_cast<char*>(arg.c_str()));
	argv.push_back(nullptr);
	std::vector<char*> envp;
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = -1;
	if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

Ending Finish(pid_t pid)
{
	Ending ending;
	int status = 0;
	if (pid <= 0 || waitpid(pid, &status, 0) != pid)
		return ending;
	ending.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
	ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return ending;
}

Ending RunTool(const std::string& tool, const std::vector<std::string>& args,
	const std::string& killAt = "")
{
	return Finish(Start(tool, args, killAt));
}

std::string Xattr(const std::string& path, const std::string& key, bool* present)
{
	ssize_t size = lgetxattr(path.c_str(), key.c_str(), nullptr, 0);
	*present = size >= 0;
	if (size <= 0)
		return std::string();
	std::string value(size_t(size), '\0');
	size = lgetxattr(path.c_str(), key.c_str(), value.data(), value.size());
	value.resize(size < 0 ? 0 : size_t(size));
	return value;
}

bool IsString(type_code type)
{
	return type == B_STRING_TYPE || type == B_MIME_TYPE || type == B_MIME_STRING_TYPE;
}

class CrashKill : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The index keeper would start with the first kit program and reindex the tree
		// beside the tools under test, its own intent open while the check reads: what is
		// checked here is what the next kit program repairs, without it.
		setenv("BEKIT_INDEXD", "off", 1);
		fRoot = fHome.MakeDir("lib");
		fHome.WriteFile("home/.config/bekit/volumes", fRoot + "\n");
		auto table = bekit::VolumeTable::Current();
		const bekit::VolumeInfo* volume = table->ForPath(fRoot);
		ASSERT_NE(volume, nullptr);
		fDatabase = volume->database;
	}

	void TearDown() override { unsetenv("BEKIT_INDEXD"); }

	// A fresh library of count MP3 files in folders of 25, over what was there.
	void Library(int count, int generation)
	{
		std::string tree = fRoot + "/music";
		std::error_code ignored;
		std::filesystem::remove_all(tree, ignored);
		static const char* const kGenres[] = {"Rock", "Jazz", "Blues", "Pop", "Ambient"};
		for (int i = 0; i < count; i++) {
			std::string dir = tree + "/" + std::to_string(i / 25);
			if (i % 25 == 0)
				std::filesystem::create_directories(dir);
			std::string tag = AudioFixtures::Id3v2(4,
				{{"TCON", {kGenres[(i + generation) % 5]}},
					{"TIT2", {"Title " + std::to_string(i) + "." + std::to_string(generation)}},
					{"TPE1", {"Artist " + std::to_string(i % 7)}},
					{"TRCK", {std::to_string(i % 12 + 1)}}});
			AudioFixtures::WriteMp3(dir + "/" + std::to_string(i) + ".mp3", tag, 3);
		}
		fFiles.clear();
		Collect(tree);
		// The old tree went behind the index's back: its rows are dropped first, so that
		// every kill starts from an index that agrees with the files.
		ASSERT_EQ(RunTool("reindex", {"-r", tree}).status, 0);
		struct stat st;
		if (stat(fDatabase.c_str(), &st) == 0) {
			ASSERT_TRUE(Disagreements().empty());
		}
	}

	void Collect(const std::string& dir)
	{
		DIR* stream = opendir(dir.c_str());
		if (!stream)
			return;
		while (dirent* entry = readdir(stream)) {
			std::string name = entry->d_name;
			if (name == "." || name == "..")
				continue;
			std::string path = dir + "/" + name;
			struct stat st;
			if (lstat(path.c_str(), &st) != 0)
				continue;
			fFiles.push_back(path);
			if (S_ISDIR(st.st_mode))
				Collect(path);
		}
		closedir(stream);
	}

	// Files whose rows are not their attributes, each with the first difference; rows of
	// files that are gone; and intents left (reported as the path "<intents>").
	std::vector<std::string> Disagreements()
	{
		std::vector<std::string> found;
		sqlite3* db = nullptr;
		if (sqlite3_open_v2(fDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
			sqlite3_close(db);
			return {"<no database>"};
		}
		std::map<std::string, type_code> indexes;
		std::map<std::pair<std::string, std::string>, std::pair<type_code, std::string>> rows;
		auto each = [db](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
			sqlite3_stmt* statement = nullptr;
			sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
			while (statement && sqlite3_step(statement) == SQLITE_ROW)
				row(statement);
			sqlite3_finalize(statement);
		};
		auto blob = [](sqlite3_stmt* s, int column) {
			const char* data = static_cast<const char*>(sqlite3_column_blob(s, column));
			return data ? std::string(data, size_t(sqlite3_column_bytes(s, column)))
						: std::string();
		};
		each("SELECT name, type FROM indexes",
			[&](sqlite3_stmt* s) { indexes[blob(s, 0)] = type_code(sqlite3_column_int64(s, 1)); });
		each("SELECT attr, path, type, value FROM entries", [&](sqlite3_stmt* s) {
			rows[{blob(s, 1), blob(s, 0)}] = {type_code(sqlite3_column_int64(s, 2)), blob(s, 3)};
		});
		each("SELECT count(*) FROM intents", [&](sqlite3_stmt* s) {
			if (sqlite3_column_int64(s, 0) != 0)
				found.push_back("<intents>");
		});
		sqlite3_close(db);

		for (const std::string& path : fFiles) {
			std::string key = path.substr(fRoot.size() + 1);
			for (const auto& [name, indexType] : indexes) {
				bool present = false, typed = false;
				std::string value = Xattr(path, "user." + name, &present);
				std::string typeBytes = Xattr(path, "user.bekit.type." + name, &typed);
				type_code type = B_STRING_TYPE;
				if (typed && typeBytes.size() == 4)
					type = type_code(uint8(typeBytes[0])) << 24
						| type_code(uint8(typeBytes[1])) << 16 | type_code(uint8(typeBytes[2])) << 8
						| type_code(uint8(typeBytes[3]));
				bool fits = IsString(indexType) ? IsString(type) : indexType == type;
				if (IsString(type) && !value.empty() && value.back() == '\0')
					value.pop_back();
				auto row = rows.find({key, name});
				bool wanted = present && fits;
				if (wanted != (row != rows.end())
					|| (wanted && (row->second.first != type || row->second.second != value)))
					found.push_back(
						key + " " + name + (wanted ? " not as on the file" : " extra row"));
				if (row != rows.end())
					rows.erase(row);
			}
		}
		for (const auto& [where, row] : rows)
			found.push_back(where.first + " " + where.second + ": row of a file that is gone");
		return found;
	}

	// After a kill: another kit program opens the index; then every file must agree. A
	// reindex killed before its intent was committed had not begun: the index may then
	// still lack exactly what other programs changed before (`untouched`).
	void ExpectRepairedAfter(const std::string& what,
		const std::vector<std::string>* untouched = nullptr)
	{
		Ending opened = RunTool("lsindex", {"-d", fRoot});
		ASSERT_EQ(opened.status, 0) << what;
		std::vector<std::string> wrong = Disagreements();
		if (untouched && !wrong.empty() && wrong == *untouched) {
			fNotBegun++;
			return;
		}
		fDisagreeing += wrong.size();
		EXPECT_TRUE(wrong.empty())
			<< what << ": " << wrong.size() << " disagreements, first " << wrong.front();
	}

	std::string Tree() const { return fRoot + "/music"; }

	TempHome fHome;
	std::string fRoot;
	std::string fDatabase;
	std::vector<std::string> fFiles;
	size_t fDisagreeing = 0;
	int fNotBegun = 0;
};

const char* const kSteps[] = {"intent", "attr", "row", "commit", "stamp"};

TEST_F(CrashKill, TagwrightKilledAtEveryStepLeavesNoFileUnindexed)
{
	int files = Long() ? 3000 : 300;
	std::vector<int> passages =
		Long() ? std::vector<int>{1, 2, 7, 50, 400, 1500} : std::vector<int>{1, 2, 40};
	int generation = 0;
	int kills = 0;
	std::string missed;
	for (const char* step : kSteps) {
		for (int passage : passages) {
			Library(files, ++generation);
			std::string at = std::string(step) + ":" + std::to_string(passage);
			Ending ending = RunTool("tagwright", {"-q", "-r", Tree()}, at);
			// Steps a run passes fewer times end it normally: then nothing may be wrong.
			kills += ending.killed;
			if (!ending.killed)
				missed += " " + at + "(" + std::to_string(ending.status) + ")";
			ExpectRepairedAfter("tagwright killed at " + at);
		}
	}
	EXPECT_GT(kills, int(std::size(kSteps))) << "not killed at" << missed;

	// After a killed run, the next run says what it did and leaves nothing missing. The new
	// files were reindexed once their stamps could be trusted, as the keeper would.
	Library(files, ++generation);
	std::this_thread::sleep_for(std::chrono::nanoseconds(2 * bekit::FileStamp::kMargin));
	ASSERT_EQ(RunTool("reindex", {"-r", Tree()}).status, 0);
	Ending killed = RunTool("tagwright", {"-q", "-r", Tree()}, "attr:" + std::to_string(files / 2));
	ASSERT_TRUE(killed.killed) << "ended with status " << killed.status;
	Ending again = RunTool("tagwright", {"-q", "-r", Tree()});
	EXPECT_EQ(again.status, 0);
	EXPECT_TRUE(Disagreements().empty());
	// And every file is tagged: none counted unchanged for a stamp that vouched for less.
	size_t untagged = 0;
	for (const std::string& path : fFiles) {
		bool present = false;
		Xattr(path, "user.Audio:Genre", &present);
		untagged += !present && path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0;
	}
	EXPECT_EQ(untagged, 0u);
	printf("tagwright: %d files, %d step kills, %zu files disagreeing after the next run;"
		   " ended before the kill:%s\n",
		files, kills, fDisagreeing, missed.c_str());
}

TEST_F(CrashKill, ReindexKilledAtEveryStepLeavesNoAttributeOutOfTheIndex)
{
	// The long version crosses reindex's own commit every 4,000 files.
	int files = Long() ? 5000 : 300;
	Library(files, 0);
	ASSERT_EQ(RunTool("tagwright", {"-q", "-r", Tree()}).status, 0);
	std::vector<int> passages = Long() ? std::vector<int>{1, 2} : std::vector<int>{1};
	int generation = 0;
	int kills = 0;
	for (const char* step : {"intent", "row", "commit"}) {
		for (int passage : passages) {
			// Another program changes attributes behind the index's back.
			generation++;
			for (size_t i = 0; i < fFiles.size(); i += Long() ? 1 : 3) {
				std::string genre = "Foreign " + std::to_string(generation) + '\0';
				lsetxattr(fFiles[i].c_str(), "user.Audio:Genre", genre.data(), genre.size(), 0);
			}
			std::string at = std::string(step) + ":" + std::to_string(passage);
			Ending ending = RunTool("reindex", {"-r", Tree()}, at);
			kills += ending.killed;
			ExpectRepairedAfter("reindex killed at " + at);
		}
	}
	EXPECT_GE(kills, 3);
	printf("reindex: %d files, %d step kills, %zu files disagreeing after the next run\n", files,
		kills, fDisagreeing);
}

TEST_F(CrashKill, AttributeToolsKilledAtEveryStepLeaveTheIndexAsTheFile)
{
	Library(4, 0);
	ASSERT_EQ(RunTool("tagwright", {"-q", "-r", Tree()}).status, 0);
	std::string file = Tree() + "/0/1.mp3";
	for (const char* step : {"intent", "attr", "row"}) {
		EXPECT_TRUE(RunTool("addattr", {"Audio:Genre", std::string("Added at ") + step, file},
			std::string(step))
						.killed)
			<< step;
		ExpectRepairedAfter(std::string("addattr killed at ") + step);
		EXPECT_TRUE(RunTool("rmattr", {"Audio:Genre", file}, step).killed) << step;
		ExpectRepairedAfter(std::string("rmattr killed at ") + step);
		ASSERT_EQ(RunTool("addattr", {"Audio:Genre", "Rock", file}).status, 0);
	}
}

// A kit program killed between the rename or removal of an entry and its index commit.
TEST_F(CrashKill, RenamesAndRemovalsThroughTheKitKilledMidwayAreRepaired)
{
	Library(60, 0);
	ASSERT_EQ(RunTool("tagwright", {"-q", "-r", Tree()}).status, 0);
	auto killedWhile = [](const std::function<void()>& change) {
		pid_t child = fork();
		if (child == 0) {
			setenv("BEKIT_DEBUG_KILL_AT", "attr", 1);
			change();
			_exit(0);
		}
		return Finish(child).killed;
	};
	std::string dir = Tree() + "/1";
	EXPECT_TRUE(killedWhile([&] { BEntry(dir.c_str()).Rename("moved"); }));
	fFiles.clear();
	Collect(Tree());
	ExpectRepairedAfter("killed renaming a folder");
	std::string file = Tree() + "/0/3.mp3";
	EXPECT_TRUE(killedWhile([&] { BEntry(file.c_str()).Remove(); }));
	fFiles.clear();
	Collect(Tree());
	ExpectRepairedAfter("killed removing a file");
}

TEST_F(CrashKill, RandomKillsOfBothToolsLeaveNoFileDisagreeing)
{
	int files = Long() ? 3000 : 300;
	int kills = Long() ? 50 : 4;
	std::mt19937 random(20261224);
	int generation = 0;
	for (const std::string tool : {"tagwright", "reindex"}) {
		// How long a whole run takes here (on a volume that has its indexes, as in the
		// kills below), so the kills fall across all of it.
		Library(files, ++generation);
		ASSERT_EQ(RunTool("tagwright", {"-q", "-r", Tree()}).status, 0);
		if (tool == "tagwright")
			Library(files, ++generation);
		auto started = std::chrono::steady_clock::now();
		std::vector<std::string> args = tool == "tagwright"
			? std::vector<std::string>{"-q", "-r", Tree()}
			: std::vector<std::string>{"-r", "-f", Tree()};
		ASSERT_EQ(RunTool(tool, args).status, 0);
		auto span = std::chrono::duration_cast<std::chrono::microseconds>(
			std::chrono::steady_clock::now() - started)
						.count();
		int killed = 0;
		for (int k = 0; k < kills; k++) {
			if (tool == "tagwright")
				Library(files, ++generation);
			else {
				generation++;
				for (size_t i = size_t(k) % 2; i < fFiles.size(); i += 2) {
					std::string genre = "Foreign " + std::to_string(generation) + '\0';
					lsetxattr(fFiles[i].c_str(), "user.Audio:Genre", genre.data(), genre.size(), 0);
				}
			}
			std::vector<std::string> before = Disagreements();
			pid_t pid = Start(tool, args, "");
			std::this_thread::sleep_for(
				std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random)));
			kill(pid, SIGKILL);
			bool hit = Finish(pid).killed;
			killed += hit;
			// A run that ended first: the machine is quicker now; aim earlier.
			if (!hit)
				span = span * 3 / 4;
			ExpectRepairedAfter(tool + " killed at random, kill " + std::to_string(k + 1),
				tool == "reindex" ? &before : nullptr);
		}
		printf("%s: %d files, %d random kills (%d during the run, %d before it began), %zu"
			   " files disagreeing after the next run\n",
			tool.c_str(), files, kills, killed, fNotBegun, fDisagreeing);
		fNotBegun = 0;
		fDisagreeing = 0;
	}
}

}  // namespace
