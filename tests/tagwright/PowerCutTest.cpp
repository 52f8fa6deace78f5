// Power cuts, simulated on real file systems: the library and the index on loop-mounted
// ext4 images (apart, and on one), the real tagwright -r, reindex -r and the keeper's
// catch-up run on them, and at many moments the writers are stopped (SIGSTOP), the block
// devices suspended and both images copied. Each copy is then checked with e2fsck, mounted
// where the original was, and every file compared with every row by SQLite and getxattr
// alone (rows under an intent left are passed over: the next opening repairs them); then
// a kit tool opens the index, which runs the intents' repair, and every row must agree.
//
// How faithful: a copy holds exactly what had reached the block device: the page cache,
// dirty inodes and the journal's running transaction are lost, as in a cut. The loop device
// writes through the backing file's page cache, which the copy reads, so a write the device
// completed counts as kept even without a cache flush: a disk that loses completed writes it
// was never asked to flush is not simulated (the syncs under test do ask). The writers are
// stopped, but the kernel's own threads (journal commits, writeback) are not: each image is
// copied twice and the copies compared until two agree, which makes the copy the device's
// state at one instant. The library is copied before the index, so a copy may hold a later
// index than library, never the reverse: the order that hides nothing. Both are mounted
// with commit=60, so a journal commits only when asked for within a run.
//
// Needs root (mounts) and losetup, mkfs.ext4, e2fsck; skipped without them.
// BEKIT_CRASH_LONG=1: 2,000 files and at least 50 cuts (scripts/long-runs --crash-only).
#include <gtest/gtest.h>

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
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <SupportDefs.h>

#include "AudioFixtures.h"
#include "TempHome.h"
#include "VolumeTable.h"

extern char** environ;

namespace {

bool Long()
{
	const char* value = getenv("BEKIT_CRASH_LONG");
	return value && *value && strcmp(value, "0") != 0;
}

// A shell command's exit status (its output goes to the test's log).
int Shell(const std::string& command)
{
	int status = std::system((command + " >/dev/null 2>&1").c_str());
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellOutput(const std::string& command)
{
	std::string out;
	if (FILE* pipe = popen(command.c_str(), "r")) {
		char buffer[256];
		while (fgets(buffer, sizeof buffer, pipe))
			out += buffer;
		pclose(pipe);
	}
	while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
		out.pop_back();
	return out;
}

pid_t Start(const std::string& tool, const std::vector<std::string>& args)
{
	std::string program = std::string(BEKIT_BIN_DIR) + "/" + tool;
	std::vector<char*> argv{program.data()};
	for (const std::string& arg : args)
		argv.push_back(const_cast<char*>(arg.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	pid_t pid = -1;
	if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

int Finish(pid_t pid)
{
	int status = 0;
	if (pid <= 0 || waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Ended(pid_t pid, int* status)
{
	int raw = 0;
	if (waitpid(pid, &raw, WNOHANG) != pid)
		return false;
	*status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
	return true;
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

// One ext4 image on a loop device, mounted on `mount`.
class Disk {
public:
	bool Make(const std::string& image, const std::string& mount, int mebibytes,
		const std::string& options)
	{
		fImage = image;
		fMount = mount;
		std::filesystem::create_directories(mount);
		if (Shell("truncate -s " + std::to_string(mebibytes) + "M " + image) != 0
			|| Shell("mkfs.ext4 -q -F " + image) != 0)
			return false;
		fLoop = ShellOutput("losetup -f --show " + image);
		return !fLoop.empty() && Shell("mount -o " + options + " " + fLoop + " " + mount) == 0
			&& (fMounted = true);
	}

	// The image as the device holds it at one instant: copied until two copies agree.
	bool CopyTo(const std::string& copy)
	{
		std::string again = copy + ".again";
		bool same = false;
		for (int tries = 0; !same && tries < 20; tries++) {
			if (Shell("cp --sparse=always " + fImage + " " + (tries == 0 ? copy : again)) != 0)
				return false;
			if (tries > 0) {
				same = Shell("cmp -s " + copy + " " + again) == 0;
				rename(again.c_str(), copy.c_str());
			}
		}
		return same;
	}

	void Release()
	{
		if (fMounted)
			Shell("umount " + fMount);
		if (!fLoop.empty())
			Shell("losetup -d " + fLoop);
		fMounted = false;
		fLoop.clear();
	}
	~Disk() { Release(); }

	const std::string& Mount() const { return fMount; }

private:
	std::string fImage, fMount, fLoop;
	bool fMounted = false;
};

// Values changed behind the index's back that a writer had not yet read at a cut: a row
// may still hold the value before (path -> value before, value after).
using Pending = std::map<std::string, std::pair<std::string, std::string>>;

struct Cut {
	std::string what;
	std::vector<std::string> copies;  // one per disk, in the disks' order
	Pending pending;
};

class PowerCut : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (geteuid() != 0)
			GTEST_SKIP() << "mounting loop devices needs root";
		for (const char* tool : {"losetup", "mkfs.ext4", "e2fsck", "cmp"})
			if (Shell(std::string("command -v ") + tool) != 0)
				GTEST_SKIP() << tool << " is not installed";
		if (Shell("losetup -f") != 0)
			GTEST_SKIP() << "no free loop device here";
	}

	// Sets up the disks: the library on the first; the index on the second, or on the
	// first too when `oneFileSystem`.
	bool MakeDisks(bool oneFileSystem)
	{
		std::string root = fHome.Root();
		fDisks.clear();
		fDisks.push_back(std::make_unique<Disk>());
		if (!fDisks[0]->Make(root + "/music.img", root + "/mnt/music", 64, "commit=60"))
			return false;
		std::string data = root + "/mnt/music/data";
		if (!oneFileSystem) {
			fDisks.push_back(std::make_unique<Disk>());
			if (!fDisks[1]->Make(root + "/index.img", root + "/mnt/index", 32, "commit=60"))
				return false;
			data = root + "/mnt/index/data";
		}
		std::filesystem::create_directories(data);
		setenv("XDG_DATA_HOME", data.c_str(), 1);
		fRoot = root + "/mnt/music/lib";
		std::filesystem::create_directories(fRoot);
		fHome.WriteFile("home/.config/bekit/volumes", fRoot + "\n");
		auto table = bekit::VolumeTable::Current();
		const bekit::VolumeInfo* volume = table->ForPath(fRoot);
		if (!volume)
			return false;
		fDatabase = volume->database;
		return true;
	}

	void Library(int count)
	{
		static const char* const kGenres[] = {"Rock", "Jazz", "Blues", "Pop", "Ambient"};
		fFiles.clear();
		for (int i = 0; i < count; i++) {
			std::string dir = fRoot + "/music/" + std::to_string(i / 25);
			if (i % 25 == 0) {
				std::filesystem::create_directories(dir);
				fFiles.push_back(dir);
			}
			std::string tag = AudioFixtures::Id3v2(4,
				{{"TCON", {kGenres[i % 5]}}, {"TIT2", {"Title " + std::to_string(i)}},
					{"TPE1", {"Artist " + std::to_string(i % 7)}},
					{"TRCK", {std::to_string(i % 12 + 1)}}});
			std::string path = dir + "/" + std::to_string(i) + ".mp3";
			AudioFixtures::WriteMp3(path, tag, 2);
			fFiles.push_back(path);
		}
		sync();  // the library as it starts is on disk
	}

	// Another program changes every other file's genre, not synced.
	void ChangeBehindTheIndex(int generation)
	{
		fPending.clear();
		for (size_t i = size_t(generation) % 2; i < fFiles.size(); i += 2) {
			const std::string& path = fFiles[i];
			if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mp3") != 0)
				continue;
			bool present = false;
			std::string before = Xattr(path, "user.Audio:Genre", &present);
			if (!before.empty() && before.back() == '\0')
				before.pop_back();
			std::string after = "Foreign " + std::to_string(generation);
			std::string stored = after + '\0';
			lsetxattr(path.c_str(), "user.Audio:Genre", stored.data(), stored.size(), 0);
			fPending[path.substr(fRoot.size() + 1)] = {before, after};
		}
	}

	// Stops `writer`, copies every disk as a cut would leave it, lets it go on.
	void TakeCut(pid_t writer, const std::string& what)
	{
		if (writer > 0)
			kill(writer, SIGSTOP);
		Cut cut;
		cut.what = what;
		cut.pending = fPending;
		for (size_t d = 0; d < fDisks.size(); d++) {
			std::string copy = fHome.Root() + "/cut" + std::to_string(fCuts.size()) + "-"
				+ std::to_string(d) + ".img";
			EXPECT_TRUE(fDisks[d]->CopyTo(copy)) << what;
			cut.copies.push_back(copy);
		}
		if (writer > 0)
			kill(writer, SIGCONT);
		fCuts.push_back(std::move(cut));
	}

	// Runs a writer with `during` cuts at random moments of it and one after its end.
	void RunWithCuts(const std::string& tool, const std::vector<std::string>& args, int during,
		bool keeper = false)
	{
		pid_t pid = Start(tool, args);
		ASSERT_GT(pid, 0);
		int status = -1;
		bool ended = false;
		// The keeper never ends by itself: its catch-up is given a fixed span.
		auto until = std::chrono::steady_clock::now()
			+ std::chrono::milliseconds(std::max<size_t>(1000, fFiles.size()));
		for (int k = 0; k < during; k++) {
			std::this_thread::sleep_for(
				std::chrono::microseconds(std::uniform_int_distribution<long>(500, 8000)(fRandom)));
			if ((ended = Ended(pid, &status)))
				break;
			TakeCut(pid, tool + " running, cut " + std::to_string(k + 1));
		}
		if (keeper) {
			std::this_thread::sleep_until(until);
			ASSERT_EQ(Finish(Start("bekit-indexd", {"--stop"})), 0);
		}
		if (!ended)
			status = Finish(pid);
		EXPECT_EQ(status, 0) << tool;
		// Caught up by now; the keeper, ended from outside, may have been stopped short.
		if (!keeper)
			fPending.clear();
		TakeCut(-1, tool + " done");
	}

	// Files whose rows are not their attributes, with the difference; rows of files that
	// are gone; intents left (as "<intents>" unless `passIntents`, which passes over the
	// rows they cover). A row that still holds the value from before a change made behind
	// the index's back (`pending`) is not yet caught up, not wrong.
	std::vector<std::string> Disagreements(const Pending& pending, bool passIntents)
	{
		std::vector<std::string> found;
		struct stat st;
		if (stat(fDatabase.c_str(), &st) != 0)
			return found;  // cut before the first index was made: nothing to disagree
		sqlite3* db = nullptr;
		if (sqlite3_open_v2(fDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
			sqlite3_close(db);
			return {"<no database>"};
		}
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
		std::map<std::string, type_code> indexes;
		std::map<std::pair<std::string, std::string>, std::string> rows;
		std::vector<std::pair<std::string, bool>> intents;
		each("SELECT name, type FROM indexes",
			[&](sqlite3_stmt* s) { indexes[blob(s, 0)] = type_code(sqlite3_column_int64(s, 1)); });
		each("SELECT attr, path, value FROM entries", [&](sqlite3_stmt* s) {
			rows[{blob(s, 1), blob(s, 0)}] = blob(s, 2);
		});
		each("SELECT path, tree FROM intents", [&](sqlite3_stmt* s) {
			intents.emplace_back(blob(s, 0), sqlite3_column_int(s, 1) != 0);
		});
		sqlite3_close(db);
		if (!intents.empty() && !passIntents)
			found.push_back("<intents>");
		auto covered = [&](const std::string& key) {
			for (const auto& [path, tree] : intents) {
				std::string parent = std::filesystem::path(key).parent_path().string();
				if (parent.empty())
					parent = ".";
				if (key == path || parent == path
					|| (tree && (path == "." || key.compare(0, path.size() + 1, path + "/") == 0)))
					return true;
			}
			return false;
		};

		for (const std::string& path : fFiles) {
			std::string key = path.substr(fRoot.size() + 1);
			bool passed = passIntents && covered(key);
			for (const auto& [name, type] : indexes) {
				// As the kit reads it: a value without a type record is a string, and only a
				// value of the index's type has a row.
				bool present = false, typed = false;
				std::string value = Xattr(path, "user." + name, &present);
				std::string typeBytes = Xattr(path, "user.bekit.type." + name, &typed);
				type_code valueType = B_STRING_TYPE;
				if (typed && typeBytes.size() == 4)
					valueType = type_code(uint8(typeBytes[0])) << 24
						| type_code(uint8(typeBytes[1])) << 16 | type_code(uint8(typeBytes[2])) << 8
						| type_code(uint8(typeBytes[3]));
				bool isString = valueType == B_STRING_TYPE || valueType == B_MIME_TYPE;
				present = present && (isString == (type == B_STRING_TYPE || type == B_MIME_TYPE))
					&& (isString || valueType == type);
				if (isString && !value.empty() && value.back() == '\0')
					value.pop_back();
				auto row = rows.find({key, name});
				bool agrees = present == (row != rows.end()) && (!present || row->second == value);
				auto behind = pending.find(key);
				if (!agrees && name == "Audio:Genre" && behind != pending.end() && present
					&& value == behind->second.second && row != rows.end()
					&& row->second == behind->second.first)
					agrees = true;
				if (!agrees && !passed)
					found.push_back(key + " " + name + ": file "
						+ (present ? "'" + value + "'" : "none") + ", row "
						+ (row != rows.end() ? "'" + row->second + "'" : "none"));
				if (row != rows.end())
					rows.erase(row);
			}
		}
		for (const auto& [where, row] : rows)
			if (!(passIntents && covered(where.first)))
				found.push_back(where.first + " " + where.second + ": row of a file that is gone");
		return found;
	}

	// Every cut: fsck, mounted in the originals' places, checked raw, repaired, checked.
	void CheckCuts(const std::string& layout)
	{
		for (auto& disk : fDisks)
			disk->Release();
		size_t wrongCuts = 0, intentsLeft = 0;
		for (const Cut& cut : fCuts) {
			std::string what = layout + ", " + cut.what;
			std::vector<std::string> loops;
			bool mounted = true;
			for (size_t d = 0; d < cut.copies.size(); d++) {
				int fsck = Shell("e2fsck -fy " + cut.copies[d]);
				EXPECT_LE(fsck, 1) << what << ": e2fsck of " << cut.copies[d];
				std::string loop = ShellOutput("losetup -f --show " + cut.copies[d]);
				loops.push_back(loop);
				mounted = mounted && !loop.empty()
					&& Shell("mount " + loop + " " + fDisks[d]->Mount()) == 0;
			}
			EXPECT_TRUE(mounted) << what;
			if (mounted) {
				std::vector<std::string> raw = Disagreements(cut.pending, true);
				std::vector<std::string> strict = Disagreements(cut.pending, false);
				intentsLeft += !strict.empty() && strict.front() == "<intents>";
				// The next kit program to open the index repairs what the intents name.
				struct stat st;
				if (stat(fDatabase.c_str(), &st) == 0) {
					EXPECT_EQ(Finish(Start("lsindex", {"-d", fRoot})), 0) << what;
				}
				std::vector<std::string> repaired = Disagreements(cut.pending, false);
				wrongCuts += !raw.empty() || !repaired.empty();
				EXPECT_TRUE(raw.empty())
					<< what << ": " << raw.size()
					<< " rows disagree with their files, first: " << raw.front();
				EXPECT_TRUE(repaired.empty()) << what << ", after the repair: " << repaired.size()
											  << " disagreements, first: " << repaired.front();
			}
			for (size_t d = loops.size(); d-- > 0;) {
				Shell("umount " + fDisks[d]->Mount());
				if (!loops[d].empty())
					Shell("losetup -d " + loops[d]);
			}
			for (const std::string& copy : cut.copies)
				unlink(copy.c_str());
		}
		printf("%s: %zu files, %zu cuts, %zu with intents left, %zu with disagreements\n",
			layout.c_str(), fFiles.size(), fCuts.size(), intentsLeft, wrongCuts);
		fCuts.clear();
	}

	void RunLayout(bool oneFileSystem)
	{
		std::string layout = oneFileSystem ? "one file system" : "index apart from the music";
		ASSERT_TRUE(MakeDisks(oneFileSystem)) << "could not set up the disks";
		int files = Long() ? 2000 : 200;
		int during = Long() ? 20 : 1;
		Library(files);
		RunWithCuts("tagwright", {"-q", "-r", fRoot}, during);
		ChangeBehindTheIndex(1);
		RunWithCuts("reindex", {"-r", fRoot}, during);
		ChangeBehindTheIndex(2);
		unsetenv("BEKIT_INDEXD");
		RunWithCuts("bekit-indexd", {}, during, true);
		setenv("BEKIT_INDEXD", "off", 1);
		CheckCuts(layout);
	}

	TempHome fHome;
	std::vector<std::unique_ptr<Disk>> fDisks;
	std::string fRoot;
	std::string fDatabase;
	std::vector<std::string> fFiles;
	Pending fPending;
	std::vector<Cut> fCuts;
	std::mt19937 fRandom{20270103};
};

TEST_F(PowerCut, IndexApartFromTheMusicAgreesWithTheFilesAfterEveryCut)
{
	setenv("BEKIT_INDEXD", "off", 1);
	RunLayout(false);
	unsetenv("BEKIT_INDEXD");
}

TEST_F(PowerCut, IndexBesideTheMusicAgreesWithTheFilesAfterEveryCut)
{
	setenv("BEKIT_INDEXD", "off", 1);
	RunLayout(true);
	unsetenv("BEKIT_INDEXD");
}

}  // namespace
