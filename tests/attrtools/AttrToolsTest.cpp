// The attribute tools as a user runs them: exit statuses, messages naming the file, output.
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <ProcessRunner.h>
#include <TempHome.h>

#include "VolumeTable.h"

extern char** environ;

namespace {

struct ToolRun {
	int exit = -1;
	std::string out, err;
};

std::string Drain(int fd)
{
	std::string data;
	char buffer[4096];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof buffer)) > 0)
		data.append(buffer, size_t(got));
	close(fd);
	return data;
}

ToolRun Tool(const std::string& tool, const std::vector<std::string>& args)
{
	std::string program = std::string(BEKIT_BIN_DIR) + "/" + tool;
	std::vector<char*> argv;
	argv.push_back(const_cast<char*>(program.c_str()));
	for (const std::string& a : args)
		argv.push_back(const_cast<char*>(a.c_str()));
	argv.push_back(nullptr);
	int out[2], err[2];
	EXPECT_EQ(pipe(out), 0);
	EXPECT_EQ(pipe(err), 0);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	posix_spawn_file_actions_adddup2(&actions, err[1], 2);
	posix_spawn_file_actions_addclose(&actions, out[0]);
	posix_spawn_file_actions_addclose(&actions, err[0]);
	pid_t pid;
	int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(out[1]);
	close(err[1]);
	ToolRun run;
	// Outputs are small; reading one then the other cannot fill a pipe.
	run.out = Drain(out[0]);
	run.err = Drain(err[0]);
	if (spawned != 0)
		return run;
	int status = 0;
	waitpid(pid, &status, 0);
	run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return run;
}

std::string Xattr(const std::string& path, const std::string& name)
{
	char buffer[256];
	ssize_t got = getxattr(path.c_str(), ("user." + name).c_str(), buffer, sizeof buffer);
	return got < 0 ? "<none>" : std::string(buffer, size_t(got));
}

class AttrTools : public ::testing::Test {
protected:
	void SetUp() override
	{
		fRoot = fHome.MakeDir("music");
		fHome.WriteFile("home/.config/bekit/volumes", fRoot + "\n");
		fA = fHome.WriteFile("music/a.mp3");
		fB = fHome.WriteFile("music/sub/b.mp3");
	}

	TempHome fHome;
	std::string fRoot, fA, fB;
};

}  // namespace

TEST_F(AttrTools, BadArgumentsPrintUsageAndExitTwo)
{
	const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
		{"mkindex", {}},
		{"mkindex", {"-t", "rect", "X"}},
		{"mkindex", {"A", "B"}},
		{"lsindex", {"-x"}},
		{"lsindex", {"-v"}},
		{"lsindex", {"-l", "-v", "Audio:Genre"}},
		{"addattr", {"Name", "value"}},
		{"addattr", {"-t", "colour", "Name", "value", fA}},
		{"addattr", {"-t", "int32", "Name", "twelve", fA}},
		{"catattr", {"Name"}},
		{"listattr", {}},
		{"rmattr", {"Name"}},
		{"query", {}},
		{"query", {"-a", "-d", fRoot, "a==b"}},
		{"reindex", {}},
	};
	for (const auto& [tool, args] : cases) {
		ToolRun run = Tool(tool, args);
		EXPECT_EQ(run.exit, 2) << tool << " " << ::testing::PrintToString(args);
		EXPECT_NE(run.err.find(tool + ": "), std::string::npos) << run.err;
		EXPECT_TRUE(run.out.empty()) << tool;
	}
	EXPECT_EQ(Xattr(fA, "Name"), "<none>");
}

TEST_F(AttrTools, FailuresNameTheFileAndChangeNothing)
{
	std::string missing = fRoot + "/missing.mp3";
	ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Rock", fB}).exit, 0);
	const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
		{"catattr", {"Audio:Genre", missing}},
		{"catattr", {"Audio:Genre", fB, fA}},  // fA has no such attribute
		{"addattr", {"Audio:Genre", "Jazz", fA, missing}},
		{"rmattr", {"Audio:Genre", fB, fA}},
		{"listattr", {fB, missing}},
		{"reindex", {"-r", missing}},
	};
	for (const auto& [tool, args] : cases) {
		ToolRun run = Tool(tool, args);
		std::string named = args.back();
		EXPECT_EQ(run.exit, 1) << tool << " " << ::testing::PrintToString(args);
		EXPECT_NE(run.err.find(named), std::string::npos) << tool << ": " << run.err;
		EXPECT_TRUE(run.out.empty()) << tool << ": " << run.out;
	}
	// Neither the failed addattr nor the failed rmattr touched the good file.
	EXPECT_EQ(Xattr(fA, "Audio:Genre"), "<none>");
	EXPECT_EQ(Xattr(fB, "Audio:Genre"), std::string("Rock\0", 5));

	ToolRun unindexed = Tool("query", {"Audio:Genre==Rock"});
	EXPECT_EQ(unindexed.exit, 1);
	EXPECT_NE(unindexed.err.find(fRoot), std::string::npos) << unindexed.err;
	ASSERT_EQ(Tool("mkindex", {"Audio:Genre"}).exit, 0);
	ToolRun invalid = Tool("query", {"Audio:Genre=="});
	EXPECT_EQ(invalid.exit, 1);
	EXPECT_NE(invalid.err.find("invalid predicate"), std::string::npos) << invalid.err;
	ToolRun noIndex = Tool("query", {"Audio:Mood==calm"});
	EXPECT_EQ(noIndex.exit, 1);
	EXPECT_NE(noIndex.err.find("no indexed attribute"), std::string::npos) << noIndex.err;
}

TEST_F(AttrTools, ValuesOfEveryTypeRoundTrip)
{
	struct Case {
		const char* type;
		const char* input;
		std::string printed;
		std::string bytes;
	} cases[] = {
		{"string", "Rock'n'Roll", "Rock'n'Roll\n", std::string("Rock'n'Roll\0", 12)},
		{"mime", "audio/x-mpeg", "audio/x-mpeg\n", std::string("audio/x-mpeg\0", 13)},
		{"int32", "-5", "-5\n", std::string("\xfb\xff\xff\xff", 4)},
		{"int64", "1234567890123", "1234567890123\n", ""},
		{"float", "1.5", "1.5\n", ""},
		{"double", "-0.25", "-0.25\n", ""},
		{"bool", "true", "true\n", std::string("\x01", 1)},
	};
	for (const Case& c : cases) {
		std::string name = std::string("t-") + c.type;
		ToolRun add = Tool("addattr", {"-t", c.type, name, c.input, fA});
		ASSERT_EQ(add.exit, 0) << c.type << ": " << add.err;
		ToolRun cat = Tool("catattr", {name, fA});
		EXPECT_EQ(cat.exit, 0) << cat.err;
		EXPECT_EQ(cat.out, c.printed) << c.type;
		if (!c.bytes.empty()) {
			EXPECT_EQ(Xattr(fA, name), c.bytes) << c.type;
		}
	}
	ToolRun list = Tool("listattr", {fA});
	EXPECT_EQ(list.exit, 0);
	EXPECT_NE(list.out.find("int32\t4\tt-int32\n"), std::string::npos) << list.out;
	EXPECT_NE(list.out.find("string\t12\tt-string\n"), std::string::npos) << list.out;
	EXPECT_EQ(list.out.find("bekit"), std::string::npos) << list.out;

	// A raw value shows as hex; -r gives the bytes themselves.
	ASSERT_EQ(setxattr(fA.c_str(), "user.bekit.type.raw", "RAWT", 4, 0), 0);
	ASSERT_EQ(setxattr(fA.c_str(), "user.raw", "\x01\xff", 2, 0), 0);
	EXPECT_EQ(Tool("catattr", {"raw", fA}).out, "01 ff\n");
	EXPECT_EQ(Tool("catattr", {"-r", "t-string", fA}).out, std::string("Rock'n'Roll\0", 12));

	ASSERT_EQ(Tool("rmattr", {"t-int32", fA}).exit, 0);
	EXPECT_EQ(Xattr(fA, "t-int32"), "<none>");
	EXPECT_EQ(Xattr(fA, "bekit.type.t-int32"), "<none>");
}

TEST_F(AttrTools, IndexQueryAndReindex)
{
	// What reindex does by hand is tested here, so no index keeper may do it first.
	struct NoKeeper {
		NoKeeper() { setenv("BEKIT_INDEXD", "off", 1); }
		~NoKeeper() { unsetenv("BEKIT_INDEXD"); }
	} noKeeper;
	ASSERT_EQ(Tool("mkindex", {"-d", fRoot, "Audio:Genre"}).exit, 0);
	ASSERT_EQ(Tool("mkindex", {"-t", "int32", "Audio:Year"}).exit, 0);
	ToolRun list = Tool("lsindex", {"-d", fRoot});
	EXPECT_EQ(list.exit, 0);
	EXPECT_EQ(list.out, "Audio:Genre\nAudio:Year\n");

	ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Drum & Bass", fA, fB}).exit, 0);
	ToolRun found = Tool("query", {"('Audio:Genre'='Drum & Bass')"});
	EXPECT_EQ(found.exit, 0) << found.err;
	EXPECT_EQ(found.out, fA + "\n" + fB + "\n");

	// Written behind the kit's back: not found until reindexed.
	ASSERT_EQ(setxattr(fB.c_str(), "user.Audio:Genre", "Jazz", 4, 0), 0);
	EXPECT_EQ(Tool("query", {"-a", "Audio:Genre=='Drum & Bass'"}).out, fA + "\n");
	ToolRun reindex = Tool("reindex", {"-r", fRoot});
	EXPECT_EQ(reindex.exit, 0) << reindex.err;
	EXPECT_EQ(Tool("query", {"-d", fB, "Audio:Genre==Jazz"}).out, fB + "\n");
	EXPECT_EQ(Tool("query", {"Audio:Genre=='*'"}).out, fA + "\n" + fB + "\n");

	// One file alone, and a directory's own entries without -r.
	ASSERT_EQ(setxattr(fA.c_str(), "user.Audio:Genre", "Ambient", 7, 0), 0);
	ASSERT_EQ(setxattr(fB.c_str(), "user.Audio:Genre", "Ambient", 7, 0), 0);
	EXPECT_EQ(Tool("reindex", {fA}).exit, 0);
	EXPECT_EQ(Tool("reindex", {fRoot}).exit, 0);
	EXPECT_EQ(Tool("query", {"Audio:Genre==Ambient"}).out, fA + "\n");
	EXPECT_EQ(Tool("reindex", {fRoot + "/sub"}).exit, 0);
	EXPECT_EQ(Tool("query", {"Audio:Genre==Ambient"}).out, fA + "\n" + fB + "\n");
}

// Runs `sql` on the volume's index database as another program would.
void ExecOnIndex(const std::string& root, const char* sql, int64_t* answer = nullptr)
{
	const bekit::VolumeInfo* volume = bekit::VolumeTable::Current()->ForPath(root);
	ASSERT_NE(volume, nullptr);
	sqlite3* db = nullptr;
	ASSERT_EQ(sqlite3_open(volume->database.c_str(), &db), SQLITE_OK);
	sqlite3_stmt* statement = nullptr;
	ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK)
		<< sqlite3_errmsg(db);
	int code = sqlite3_step(statement);
	EXPECT_TRUE(code == SQLITE_ROW || code == SQLITE_DONE) << sqlite3_errmsg(db);
	if (answer && code == SQLITE_ROW)
		*answer = sqlite3_column_int64(statement, 0);
	sqlite3_finalize(statement);
	sqlite3_close(db);
}

TEST_F(AttrTools, KeptValueCountsGiveWayToEveryChangeAfterThem)
{
	struct NoKeeper {
		NoKeeper() { setenv("BEKIT_INDEXD", "off", 1); }
		~NoKeeper() { unsetenv("BEKIT_INDEXD"); }
	} noKeeper;
	ASSERT_EQ(Tool("mkindex", {"-d", fRoot, "Audio:Genre"}).exit, 0);
	std::string c = fHome.WriteFile("music/sub/c.mp3");
	// A directory whose parent holds no rows.
	std::string inner = fRoot + "/deep/inner", d = fHome.WriteFile("music/deep/inner/d.mp3");
	ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Rock", fA, fB, c}).exit, 0);
	ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Soul", d}).exit, 0);
	auto hourBack = [](const std::string& path) {
		struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
		ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
	};
	// Counts are kept only once the directories have settled (an hour back will do).
	auto settle = [&] {
		hourBack(fRoot);
		for (const auto& entry : std::filesystem::recursive_directory_iterator(fRoot))
			if (entry.is_directory())
				hourBack(entry.path());
	};
	auto keptAndCurrent = [&] {
		int64_t current = 0;
		ExecOnIndex(fRoot,
			"SELECT count(*) FROM value_counts v"
			" WHERE v.attr = CAST('Audio:Genre' AS BLOB) AND v.generation = coalesce((SELECT n "
			"FROM write_generations g"
			" WHERE g.attr = v.attr), 0)",
			&current);
		return current == 1;
	};
	// Each change comes after an answer from the kept counts, and is seen by the next.
	const std::vector<std::pair<std::function<void()>, std::string>> changes = {
		// Through the kit, in place: no directory changes, the index does.
		{[&] {
			 ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Jazz", fB}).exit, 0);
		 },
			"1\tJazz\n2\tRock\n1\tSoul\n"},
		// Behind the kit's back: the directory changes.
		{[&] { ASSERT_EQ(unlink(c.c_str()), 0); }, "1\tJazz\n1\tRock\n1\tSoul\n"},
		// Another program writing the database itself.
		{[&] {
			 ExecOnIndex(fRoot,
				 "UPDATE entries SET value = CAST('Ska' AS BLOB)"
				 " WHERE value = CAST('Rock' AS BLOB)");
		 },
			"1\tJazz\n1\tSka\n1\tSoul\n"},
		// A directory swapped for another of the same name and leaf, its times set back:
		// only its inode and change time tell.
		{[&] {
			 ASSERT_EQ(rename(inner.c_str(), (fHome.Root() + "/swapped-out").c_str()), 0);
			 std::string twin = fHome.WriteFile("music/deep/inner/d.mp3");
			 ASSERT_EQ(setxattr(twin.c_str(), "user.Audio:Genre", "Swing", 5, 0), 0);
			 hourBack(twin);
			 hourBack(inner);
		 },
			"1\tJazz\n1\tSka\n1\tSwing\n"},
		// That directory renamed: its parent holds no rows, only its own path tells.
		{[&] { ASSERT_EQ(rename(inner.c_str(), (fRoot + "/deep/renamed").c_str()), 0); },
			"1\tJazz\n1\tSka\n"},
	};
	std::string before = "3\tRock\n1\tSoul\n";
	for (const auto& [change, after] : changes) {
		settle();
		for (int run = 0; run < 3; run++)  // the first runs list, the last answers as kept
			ASSERT_EQ(Tool("lsindex", {"-v", "Audio:Genre"}).out, before);
		ASSERT_TRUE(keptAndCurrent());
		change();
		EXPECT_EQ(Tool("lsindex", {"-v", "Audio:Genre"}).out, after);
		before = after;
	}
}

TEST_F(AttrTools, ValuesOfAnIndexCountOnlyTheFilesThatStillHoldThem)
{
	ASSERT_EQ(Tool("mkindex", {"-d", fRoot, "Audio:Genre"}).exit, 0);
	ASSERT_EQ(Tool("mkindex", {"-t", "int32", "Audio:Year"}).exit, 0);
	std::string c = fHome.WriteFile("music/sub/c.mp3"), d = fHome.WriteFile("music/gone/d.mp3");
	std::string e = fHome.WriteFile("music/e.mp3");
	ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Rock", fA, fB, c, d}).exit, 0);
	ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Blues", e}).exit, 0);
	ASSERT_EQ(Tool("addattr", {"-t", "int32", "Audio:Year", "1999", fA}).exit, 0);
	ASSERT_EQ(Tool("addattr", {"-t", "int32", "Audio:Year", "-7", fB}).exit, 0);
	// Strings without their NUL, numbers in decimal, in the index's (byte) order.
	ToolRun genres = Tool("lsindex", {"-v", "Audio:Genre", "-d", fRoot});
	EXPECT_EQ(genres.exit, 0) << genres.err;
	EXPECT_EQ(genres.out, "1\tBlues\n4\tRock\n");
	EXPECT_EQ(Tool("lsindex", {"-v", "Audio:Year"}).out, "1\t1999\n1\t-7\n");

	// Behind the kit's back: a file removed, a directory removed, a file replaced by one
	// of another genre. None of them counts under its old value.
	ASSERT_EQ(unlink(fB.c_str()), 0);
	std::filesystem::remove_all(fRoot + "/gone");
	std::string replacement = fHome.WriteFile("music/replacement");
	ASSERT_EQ(setxattr(replacement.c_str(), "user.Audio:Genre", "Blues", 5, 0), 0);
	ASSERT_EQ(rename(replacement.c_str(), c.c_str()), 0);
	EXPECT_EQ(Tool("lsindex", {"-v", "Audio:Genre"}).out, "2\tBlues\n1\tRock\n");
	// Repaired on the way (if the index keeper was not quicker): the rows left are the true
	// ones.
	EXPECT_EQ(Tool("lsindex", {"-l"}).out.rfind("Audio:Genre\tstring\t3\n", 0), 0u);
	EXPECT_EQ(Tool("query", {"Audio:Genre==Blues"}).out, e + "\n" + c + "\n");

	ToolRun missing = Tool("lsindex", {"-v", "Audio:Mood"});
	EXPECT_EQ(missing.exit, 1);
	EXPECT_EQ(missing.err, "lsindex: " + fRoot + ": no index named Audio:Mood\n");
	EXPECT_TRUE(missing.out.empty());
}

// Names and values that hold line breaks and tabs cannot forge a line of any tool's output:
// every line-printing tool escapes control bytes the one way (a backslash form, as `ls -b`),
// and -0 gives scripts the raw bytes, NUL-terminated.
TEST_F(AttrTools, NamesAndValuesCannotForgeALineOfOutput)
{
	const std::string folder = fRoot + "/nl\n+ ";
	const std::string forged = fHome.WriteFile("music/nl\n+ /etc/passwd");
	const std::string shown = fRoot + "/nl\\n+ /etc/passwd";
	const std::string value = "Ska\n999\tForged";
	const std::string index = "Bad\tName\nForged";
	ASSERT_EQ(Tool("mkindex", {"-d", fRoot, "Audio:Genre"}).exit, 0);
	ASSERT_EQ(Tool("mkindex", {"-d", fRoot, index}).exit, 0);
	ASSERT_EQ(Tool("addattr", {"Audio:Genre", value, forged}).exit, 0);
	ASSERT_EQ(Tool("addattr", {"Note\nForged", "x", forged}).exit, 0);
	ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Rock", fA}).exit, 0);
	const std::string saved = fHome.WriteFile("saved.query");
	const std::string predicate = "Audio:Genre == 'Ska*'";
	ASSERT_EQ(
		setxattr(saved.c_str(), "user._trk/qrystr", predicate.c_str(), predicate.size() + 1, 0), 0);

	const std::string nul(1, '\0');
	const struct {
		std::string tool;
		std::vector<std::string> args;
		bool onErr;
		std::string expected;  // in the output, exactly as the tool writes it
	} cases[] = {
		{"query", {"-d", fRoot, predicate}, false, shown + "\n"},
		{"query", {"-0", "-d", fRoot, predicate}, false, forged + nul},
		{"bekit-query-viewer", {"--list", saved}, false, shown + "\n"},
		{"bekit-query-viewer", {"--list", "-0", saved}, false, forged + nul},
		{"lsindex", {"-d", fRoot}, false, "Bad\\tName\\nForged\n"},
		{"lsindex", {"-0", "-d", fRoot}, false, index + nul},
		{"lsindex", {"-l", "-d", fRoot}, false, "Bad\\tName\\nForged\tstring\t"},
		{"lsindex", {"-v", "Audio:Genre", "-d", fRoot}, false, "1\tSka\\n999\\tForged\n"},
		{"lsindex", {"-0", "-v", "Audio:Genre", "-d", fRoot}, false, "1\t" + value + nul},
		{"listattr", {forged, fA}, false, shown + ": string\t2\tNote\\nForged\n"},
		{"listattr", {"-0", forged}, false, "\tNote\nForged" + nul},
		{"catattr", {"Audio:Genre", forged, fA}, false, shown + ": Ska\\n999\\tForged\n"},
		{"catattr", {"-0", "Audio:Genre", forged}, false, value + nul},
		{"reindex", {folder + "/gone"}, true, "reindex: " + fRoot + "/nl\\n+ /gone: "},
		{"tagwright", {folder + "/gone"}, true, "tagwright: " + fRoot + "/nl\\n+ /gone: "},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.tool + " " + c.args.front());
		ToolRun run = Tool(c.tool, c.args);
		const std::string& text = c.onErr ? run.err : run.out;
		EXPECT_NE(text.find(c.expected), std::string::npos) << text;
		if (c.expected.back() == '\0')
			continue;
		// No line of it starts where a forged one would.
		for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
			std::string line = text.substr(at, text.find('\n', at) - at);
			for (const char* start : {"+ /etc", "/etc", "999", "Forged", "Name"})
				EXPECT_NE(line.rfind(start, 0), 0u) << "forged line: " << line;
			if (text.find('\n', at) == std::string::npos)
				break;
		}
	}

	// query --live: its "=" lines and the "+" line of a file that starts matching.
	ProcessRunner live({std::string(BEKIT_BIN_DIR) + "/query", "--live", "-d", fRoot, predicate},
		fHome.Root() + "/live");
	EXPECT_TRUE(live.WaitForOutput("= " + shown + "\n", 30)) << live.Output();
	const std::string later = fHome.WriteFile("music/nl\n+ /etc/shadow");
	ASSERT_EQ(Tool("addattr", {"Audio:Genre", "Ska", later}).exit, 0);
	EXPECT_TRUE(live.WaitForOutput("+ " + fRoot + "/nl\\n+ /etc/shadow\n", 30)) << live.Output();
	kill(live.Pid(), SIGTERM);
	EXPECT_EQ(live.Wait(30), 0);
	EXPECT_EQ(live.Output().find("\n+ /etc"), std::string::npos) << live.Output();
	Tool("bekit-indexd", {"--stop"});
}
