// Listing an index's distinct values (`lsindex -v`) over a tagged library, against one
// exact-match `query` of a small genre in the same run; with mpd and mpc installed, also
// the music daemon's `mpc list genre` over the same files.
//
//   bench_index_values [FILES] [RUNS] [--per-folder N] [--dir DIR] [--keep] [--landed BIN]
//                      [--cold]
//     --cold: rows from an emptied page cache (needs root; said when not): `query`,
//     `lsindex -v` and, with mpd, its first `mpc list genre` after its own restart
//     --landed: rows for the query and lsindex of another build's bin directory, in the
//     same turns as this build's, with and without the keeper's word
//     files in folders of 10 as albums are laid out (--per-folder 100: the older flat
//     layout, which hides the per-folder cost); the library goes in $BEKIT_BENCH_DIR, else
//     /var/tmp
#include "BenchArgs.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sqlite3.h>

#include "AudioFixtures.h"
#include "BenchHome.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const int kGenres = 150;
const int kSmallGenreFiles = 12;

std::string GenreName(int rank)
{
	return "Genre " + std::to_string(1000 + rank);
}

// 12 files of the last genre, the rest over the other 149 by 1/rank, each at least once.
std::vector<int> GenreOfEachFile(int files)
{
	std::vector<int> genres;
	for (int i = 0; i < kSmallGenreFiles; i++)
		genres.push_back(kGenres - 1);
	int rest = files - kSmallGenreFiles;
	double total = 0;
	for (int rank = 1; rank < kGenres; rank++)
		total += 1.0 / rank;
	for (int g = 0; g < kGenres - 1; g++)
		genres.push_back(g);
	int left = rest - (kGenres - 1);
	for (int g = 0; g < kGenres - 1 && left > 0; g++) {
		int extra = std::min(left, int(std::floor(left * (1.0 / (g + 1)) / total)));
		if (g == kGenres - 2)
			extra = left;
		for (int i = 0; i < extra; i++)
			genres.push_back(g);
		left -= extra;
		total -= 1.0 / (g + 1);
	}
	return genres;
}

struct Run {
	int exit = -1;
	std::string out;
};

// One request of mpd's protocol ("@mpd PORT REQUEST"), sent from this process: mpc 0.34 has
// no `count`, and a client of its own would only add a process start to the peer's time.
Run AskDaemon(int port, const std::string& request)
{
	Run run;
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd < 0 || connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
		if (fd >= 0)
			close(fd);
		return run;
	}
	std::string text = request + "\n";
	std::string got;
	char buffer[65536];
	ssize_t length;
	bool sent = false;
	while ((length = read(fd, buffer, sizeof buffer)) > 0) {
		got.append(buffer, size_t(length));
		if (!sent && got.find('\n') != std::string::npos) {
			// The greeting "OK MPD ..." came: the request now, and its answer after it.
			if (write(fd, text.data(), text.size()) != ssize_t(text.size()))
				break;
			sent = true;
			got.clear();
		} else if (sent
			&& (got.size() >= 3
				&& (got.compare(got.size() - 3, 3, "OK\n") == 0
					|| got.find("ACK ") != std::string::npos)))
			break;
	}
	close(fd);
	run.exit = sent && got.find("ACK ") == std::string::npos ? 0 : 1;
	run.out = got;
	return run;
}

// Runs argv, its standard output collected, standard error left alone unless `quiet`.
// Leading NAME=VALUE words are set in its environment, as env(1) would, without its exec.
Run Spawn(const std::vector<std::string>& args, bool quiet = false)
{
	if (args.size() == 3 && args[0] == "@mpd")
		return AskDaemon(atoi(args[1].c_str()), args[2]);
	std::vector<char*> argv;
	std::vector<std::string> assignments;
	for (const std::string& a : args) {
		size_t equals = a.find('=');
		if (argv.empty() && equals != std::string::npos && equals > 0 && a.find('/') > equals)
			assignments.push_back(a);
		else
			argv.push_back(const_cast<char*>(a.c_str()));
	}
	argv.push_back(nullptr);
	std::vector<char*> envp;
	for (const std::string& a : assignments)
		envp.push_back(const_cast<char*>(a.c_str()));
	for (char** e = environ; *e; e++) {
		bool replaced = false;
		for (const std::string& a : assignments)
			replaced = replaced || strncmp(*e, a.c_str(), a.find('=') + 1) == 0;
		if (!replaced)
			envp.push_back(*e);
	}
	envp.push_back(nullptr);
	int out[2];
	Run run;
	if (pipe(out) != 0)
		return run;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	posix_spawn_file_actions_addclose(&actions, out[0]);
	if (quiet)
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	close(out[1]);
	char buffer[65536];
	ssize_t got;
	while ((got = read(out[0], buffer, sizeof buffer)) > 0)
		run.out.append(buffer, size_t(got));
	close(out[0]);
	if (spawned != 0)
		return run;
	int status = 0;
	waitpid(pid, &status, 0);
	run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return run;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Median wall-clock seconds of `runs` runs of each command, run by turns so that a drift in
// the machine's load reaches them alike; each command's first output in *first.
std::vector<double> Medians(const std::vector<std::vector<std::string>>& commands, int runs,
	std::vector<Run>* first, std::vector<std::vector<double>>* all = nullptr)
{
	std::vector<std::vector<double>> times(commands.size());
	first->assign(commands.size(), Run());
	for (int i = 0; i < runs; i++) {
		for (size_t c = 0; c < commands.size(); c++) {
			auto start = std::chrono::steady_clock::now();
			Run run = Spawn(commands[c]);
			times[c].push_back(Seconds(start));
			if (i == 0)
				(*first)[c] = run;
			if (run.exit != 0)
				throw std::runtime_error(
					commands[c][0] + " failed (exit " + std::to_string(run.exit) + ")");
		}
	}
	std::vector<double> medians;
	for (std::vector<double>& t : times) {
		std::sort(t.begin(), t.end());
		medians.push_back(t[t.size() / 2]);
	}
	if (all)
		*all = std::move(times);
	return medians;
}

size_t Lines(const std::string& text)
{
	return size_t(std::count(text.begin(), text.end(), '\n'));
}

bool OnPath(const char* program)
{
	const char* path = getenv("PATH");
	std::string dirs = path ? path : "/usr/bin:/bin";
	for (size_t start = 0; start <= dirs.size();) {
		size_t end = dirs.find(':', start);
		if (end == std::string::npos)
			end = dirs.size();
		if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
			return true;
		start = end + 1;
	}
	return false;
}

// Runs `sql` on every index database of the home, as another program would; the sum of
// the first column of the rows it answered.
long long OnIndexes(const std::string& dataHome, const char* sql)
{
	long long sum = 0;
	for (const auto& entry : fs::directory_iterator(dataHome + "/bekit")) {
		if (entry.path().extension() != ".db")
			continue;
		sqlite3* db = nullptr;
		if (sqlite3_open(entry.path().c_str(), &db) == SQLITE_OK)
			sqlite3_exec(
				db, sql,
				[](void* out, int, char** columns, char**) {
					*static_cast<long long*>(out) += columns[0] ? atoll(columns[0]) : 0;
					return 0;
				},
				&sum, nullptr);
		sqlite3_close(db);
	}
	return sum;
}

// Runs `command` `runs` times, `before` ahead of each run (not timed); the median seconds.
double MedianAfter(const std::vector<std::string>& command, int runs,
	const std::function<void()>& before)
{
	std::vector<double> times;
	for (int i = 0; i < runs; i++) {
		before();
		auto start = std::chrono::steady_clock::now();
		if (Spawn(command).exit != 0)
			throw std::runtime_error(command[0] + " failed");
		times.push_back(Seconds(start));
	}
	std::sort(times.begin(), times.end());
	return times[times.size() / 2];
}

int FreePort()
{
	int s = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t size = sizeof address;
	int port = 0;
	if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0
		&& getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
		port = ntohs(address.sin_port);
	close(s);
	return port;
}

// A music daemon of its own: throwaway configuration, database and state under `dir`, the
// null audio output, a free loopback port. Stopped and its files removed on destruction.
class Daemon {
public:
	Daemon(const std::string& dir, const std::string& music) : fDir(dir)
	{
		fs::create_directories(dir + "/playlists");
		fPort = FreePort();
		std::ofstream(dir + "/mpd.conf")
			<< "music_directory \"" << music << "\"\n"
			<< "playlist_directory \"" << dir << "/playlists\"\n"
			<< "db_file \"" << dir << "/database\"\n"
			<< "log_file \"" << dir << "/log\"\n"
			<< "pid_file \"" << dir << "/pid\"\n"
			<< "state_file \"" << dir << "/state\"\n"
			<< "bind_to_address \"127.0.0.1\"\nport \"" << fPort << "\"\n"
			<< "auto_update \"no\"\nzeroconf_enabled \"no\"\n"
			<< "audio_output {\n type \"null\"\n name \"bench\"\n}\n";
		Start();
	}

	~Daemon()
	{
		Stop();
		std::error_code ignored;
		fs::remove_all(fDir, ignored);
	}

	// Stopped and started again: it reads its database from the file it saved.
	void Restart()
	{
		Stop();
		Start();
	}

	std::vector<std::string> Command(const std::vector<std::string>& args) const
	{
		std::vector<std::string> argv = {"mpc", "-h", "127.0.0.1", "-p", std::to_string(fPort)};
		argv.insert(argv.end(), args.begin(), args.end());
		return argv;
	}
	Run Mpc(const std::vector<std::string>& args) const { return Spawn(Command(args)); }
	std::vector<std::string> Request(const std::string& request) const
	{
		return {"@mpd", std::to_string(fPort), request};
	}

private:
	void Start()
	{
		std::string config = fDir + "/mpd.conf";
		char* argv[] = {const_cast<char*>("mpd"), const_cast<char*>("--no-daemon"), config.data(),
			nullptr};
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, (fDir + "/stderr").c_str(),
			O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (posix_spawnp(&fPid, "mpd", &actions, nullptr, argv, environ) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (fPid > 0 && Spawn(Command({"status"}), true).exit != 0) {
			if (std::chrono::steady_clock::now() > deadline)
				throw std::runtime_error("mpd did not answer; see " + fDir + "/log");
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		if (fPid <= 0)
			throw std::runtime_error("mpd could not be started");
	}
	void Stop()
	{
		if (fPid > 0) {
			kill(fPid, SIGTERM);
			waitpid(fPid, nullptr, 0);
		}
		fPid = -1;
	}

	std::string fDir;
	int fPort = 0;
	pid_t fPid = -1;
};

// Empties the page cache, as a reboot would, so that what runs next reads from the disk.
bool DropCaches()
{
	sync();
	std::ofstream drop("/proc/sys/vm/drop_caches");
	drop << "3\n";
	drop.close();
	return !drop.fail();
}

// Range of sorted `times` as text, in ms.
std::string Spread(const std::vector<double>& times)
{
	char text[64];
	snprintf(text, sizeof text, "%.1f to %.1f ms", times.front() * 1000, times.back() * 1000);
	return text;
}

// The first start after a boot: the page cache emptied before each run, the three in turns
// (the peer restarted after the drop: its first `mpc list genre` after its own start, which
// reads its saved database). Few runs, back to back: each drop slows whatever else the
// machine runs.
void ColdRows(const std::vector<std::string>& queryCommand,
	const std::vector<std::string>& valuesCommand, Daemon* daemon, int runs, double queryWarm,
	double valuesWarm, double listWarm)
{
	if (!DropCaches()) {
		printf("\ncold rows: cannot drop the page cache (/proc/sys/vm/drop_caches needs root)\n");
		return;
	}
	runs = std::min(runs, 5);
	std::vector<double> query, values, restart, list;
	for (int i = 0; i < runs; i++) {
		DropCaches();
		auto start = std::chrono::steady_clock::now();
		if (Spawn(queryCommand).exit != 0)
			throw std::runtime_error("query failed");
		query.push_back(Seconds(start));
		DropCaches();
		start = std::chrono::steady_clock::now();
		if (Spawn(valuesCommand).exit != 0)
			throw std::runtime_error("lsindex failed");
		values.push_back(Seconds(start));
		if (daemon) {
			DropCaches();
			start = std::chrono::steady_clock::now();
			daemon->Restart();
			restart.push_back(Seconds(start));
			start = std::chrono::steady_clock::now();
			Run listed = daemon->Mpc({"list", "genre"});
			list.push_back(Seconds(start));
			if (listed.exit != 0 || Lines(listed.out) != size_t(kGenres))
				throw std::runtime_error("mpc list genre after the restart failed");
		}
	}
	auto median = [](std::vector<double>& t) {
		std::sort(t.begin(), t.end());
		return t[t.size() / 2];
	};
	printf(
		"\n| cold page cache, %d runs in turns | median | range | vs. warm |\n|---|---|---|---|\n",
		runs);
	double q = median(query), v = median(values);
	printf("| `query` of the %d-file genre | %.1f ms | %s | %.2fx |\n", kSmallGenreFiles, q * 1000,
		Spread(query).c_str(), q / queryWarm);
	printf("| `lsindex -v` | %.1f ms | %s | %.2fx |\n", v * 1000, Spread(values).c_str(),
		v / valuesWarm);
	if (daemon) {
		double r = median(restart), l = median(list);
		printf("| peer: mpd's restart until it answers | %.1f ms | %s | - |\n", r * 1000,
			Spread(restart).c_str());
		printf("| peer: its first `mpc list genre` after the restart | %.1f ms | %s | %.2fx |\n",
			l * 1000, Spread(list).c_str(), l / listWarm);
		printf("\ncold: `lsindex -v` vs. the peer's first `mpc list genre`: %.2fx; `query` vs. it: "
			   "%.2fx\n",
			v / l, q / l);
	}
}

}  // namespace

int main(int argc, char** argv)
{
	int files = 10000, runs = 15;
	std::string base = BenchArgs::DefaultDir();
	bool keep = false;
	int perFolder = 10;
	std::vector<int> numbers;
	std::string landed;  // the bin directory of another build, for rows of its own
	bool cold = false;
	const char usage[] = "usage: bench_index_values [FILES] [RUNS] [--per-folder N] [--dir DIR] "
						 "[--keep] [--landed BIN] [--cold]\n";
	for (int i = 1; i < argc; i++) {
		if (BenchArgs::IsHelp(argv[i])) {
			fputs(usage, stdout);
			return 0;
		} else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
			base = argv[++i];
		else if (strcmp(argv[i], "--per-folder") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0)
			perFolder = atoi(argv[++i]);
		else if (strcmp(argv[i], "--landed") == 0 && i + 1 < argc)
			landed = argv[++i];
		else if (strcmp(argv[i], "--keep") == 0)
			keep = true;
		else if (strcmp(argv[i], "--cold") == 0)
			cold = true;
		else if (atoi(argv[i]) > 0)
			numbers.push_back(atoi(argv[i]));
		else {
			fputs(usage, stderr);
			return 2;
		}
	}
	if (numbers.size() > 0)
		files = std::max(numbers[0], kGenres + kSmallGenreFiles);
	if (numbers.size() > 1)
		runs = numbers[1];
	const std::string bin = BEKIT_BIN_DIR;

	try {
		BenchHome home(base);
		if (keep)
			home.Keep();
		std::string music = home.Volume();
		std::vector<int> genres = GenreOfEachFile(files);
		printf("library: %d MP3 files in folders of %d, %d genres (the smallest %d files) in %s\n",
			files, perFolder, kGenres, kSmallGenreFiles, music.c_str());
		for (size_t i = 0; i < genres.size(); i++) {
			std::string dir = music + "/album-" + std::to_string(i / perFolder);
			fs::create_directories(dir);
			AudioFixtures::WriteMp3(dir + "/" + std::to_string(i) + ".mp3",
				AudioFixtures::Id3v2(4, {{"TCON", {GenreName(genres[i])}}}), 3);
		}
		Run tagged = Spawn({bin + "/tagwright", "-q", "-r", music});
		if (tagged.exit != 0)
			throw std::runtime_error("tagwright failed");
		sync();

		// The peer builds its database of the same files first, so that it runs by turns
		// with the baseline and lsindex -v.
		std::unique_ptr<Daemon> daemon;
		double update = 0;
		if (OnPath("mpd") && OnPath("mpc")) {
			// Started without a database, mpd scans the library by itself and writes the
			// database when done; an `mpc update` meanwhile would queue a second scan.
			auto start = std::chrono::steady_clock::now();
			daemon = std::make_unique<Daemon>(home.Root() + "/mpd", music);
			const std::string database = home.Root() + "/mpd/database";
			while (access(database.c_str(), F_OK) != 0) {
				if (Seconds(start) > 3600)
					throw std::runtime_error("mpd wrote no database in an hour");
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			update = Seconds(start);
		}

		// A library at rest: lsindex -v keeps a listing only of a directory that has not
		// changed for a few seconds, and counts only once every directory is kept. Two
		// runs ahead of the measurement make the triggers and keep the counts.
		std::this_thread::sleep_for(std::chrono::milliseconds(3500));
		std::string small = GenreName(kGenres - 1);
		const std::vector<std::string> queryCommand = {bin + "/query", "-d", music,
			"Audio:Genre=='" + small + "'"};
		const std::vector<std::string> valuesCommand = {bin + "/lsindex", "-v", "Audio:Genre", "-d",
			music};
		for (int i = 0; i < 2; i++)
			if (Spawn(valuesCommand).exit != 0)
				throw std::runtime_error("lsindex failed");
		const std::string data = home.Home() + "/.local/share";
		const char kKeptAndCurrent[] =
			"SELECT count(*) FROM value_counts v WHERE v.generation"
			" = coalesce((SELECT n FROM write_generations g WHERE g.attr = v.attr), 0)";
		if (OnIndexes(data, kKeptAndCurrent) != 1)
			throw std::runtime_error("lsindex -v kept no counts of the library at rest");
		std::vector<std::vector<std::string>> commands = {queryCommand, valuesCommand};
		if (daemon)
			commands.push_back(daemon->Command({"list", "genre"}));
		std::vector<Run> firsts;
		std::vector<double> medians = Medians(commands, runs, &firsts);
		double queryTime = medians[0], valuesTime = medians[1];
		double listTime = daemon ? medians[2] : 0;
		const Run query = firsts[0];
		const Run values = firsts[1];
		const Run listed = daemon ? firsts[2] : Run();

		// The same turns once more: with the keeper's word, without it (every hit and every
		// directory looked at, as before the keeper vouched), another build's, the peer's.
		struct Row {
			std::string label;
			std::vector<std::string> command;
		};
		const std::string smallQuery = "Audio:Genre=='" + small + "'";
		std::vector<Row> rows = {
			{"`query` of the 12-file genre, vouched", queryCommand},
			{"`query` of the 12-file genre, `BEKIT_VOUCHER=off`",
				{"BEKIT_VOUCHER=off", bin + "/query", "-d", music, smallQuery}},
			{"`lsindex -v`, vouched", valuesCommand},
			{"`lsindex -v`, `BEKIT_VOUCHER=off`",
				{"BEKIT_VOUCHER=off", bin + "/lsindex", "-v", "Audio:Genre", "-d", music}},
		};
		if (!landed.empty()) {
			rows.push_back({"`query` of the 12-file genre, landed build",
				{landed + "/query", "-d", music, smallQuery}});
			rows.push_back({"`lsindex -v`, landed build",
				{landed + "/lsindex", "-v", "Audio:Genre", "-d", music}});
		}
		if (daemon) {
			rows.push_back(
				{"peer: `mpc find genre` (12 files)", daemon->Command({"find", "genre", small})});
			rows.push_back({"peer: `mpc list genre`", daemon->Command({"list", "genre"})});
			rows.push_back(
				{"peer: `count group genre`, one request from this process (no process start)",
					daemon->Request("count group genre")});
		}
		std::vector<std::vector<std::string>> turns;
		for (const Row& row : rows)
			turns.push_back(row.command);
		std::vector<Run> rowFirsts;
		std::vector<std::vector<double>> rowTimes;
		std::vector<double> rowMedians = Medians(turns, runs, &rowFirsts, &rowTimes);
		printf("\n| same turns, %d runs | median | range | vs. `lsindex -v`, vouched "
			   "|\n|---|---|---|---|\n",
			runs);
		for (size_t r = 0; r < rows.size(); r++)
			printf("| %s | %.2f ms | %.2f to %.2f ms | %.2fx |\n", rows[r].label.c_str(),
				rowMedians[r] * 1000, rowTimes[r].front() * 1000, rowTimes[r].back() * 1000,
				rowMedians[r] / rowMedians[2]);
		for (size_t r = 0; r < rows.size(); r++) {
			bool isQuery = rows[r].label.find("12-file") != std::string::npos
				|| rows[r].label.find("find") != std::string::npos;
			size_t want = isQuery ? size_t(kSmallGenreFiles) : size_t(kGenres);
			if (rows[r].label.find("count group") == std::string::npos
				&& Lines(rowFirsts[r].out) != want) {
				fprintf(stderr, "%s: %zu lines, not %zu\n", rows[r].label.c_str(),
					Lines(rowFirsts[r].out), want);
				return 1;
			}
		}
		// Still answered from them at the end (no writer changed a row meanwhile).
		if (OnIndexes(data, kKeptAndCurrent) != 1)
			throw std::runtime_error("the kept counts went stale during the measurement");
		// The kept counts forgotten: every row read again, each directory's stamp checked.
		double rowsTime =
			MedianAfter(valuesCommand, runs, [&] { OnIndexes(data, "DELETE FROM value_counts"); });
		// Every directory listed: the kept listings (and so the counts) forgotten.
		double coldTime = MedianAfter(valuesCommand, runs,
			[&] { OnIndexes(data, "DELETE FROM listed_directories"); });
		medians = Medians({{bin + "/query", "-d", music, "Audio:Genre=='*'"}}, 3, &firsts);
		double starTime = medians[0];
		const Run everything = firsts[0];
		bool right = Lines(query.out) == size_t(kSmallGenreFiles)
			&& Lines(values.out) == size_t(kGenres) && Lines(everything.out) == size_t(files);
		long long counted = 0;
		for (size_t at = 0; at < values.out.size(); at = values.out.find('\n', at) + 1)
			counted += atoll(values.out.c_str() + at);
		right = right && counted == files;

		printf("\n| measurement | median | vs. one 12-file query |\n|---|---|---|\n");
		printf("| `query` of the %d-file genre (baseline) | %.1f ms | 1.00x |\n", kSmallGenreFiles,
			queryTime * 1000);
		printf("| `lsindex -v Audio:Genre` (%d values), from the kept counts | %.1f ms | **%.2fx** "
			   "|\n",
			kGenres, valuesTime * 1000, valuesTime / queryTime);
		printf("| `lsindex -v`, kept counts forgotten (every row read) | %.1f ms | %.2fx |\n",
			rowsTime * 1000, rowsTime / queryTime);
		printf("| `lsindex -v`, every directory listed (no listing kept) | %.1f ms | %.2fx |\n",
			coldTime * 1000, coldTime / queryTime);
		printf("| `query` of `'*'` (%d paths, for comparison) | %.1f ms | %.2fx |\n", files,
			starTime * 1000, starTime / queryTime);
		if (daemon) {
			printf("| peer: `mpc list genre` (%zu values) | %.1f ms | %.2fx |\n", Lines(listed.out),
				listTime * 1000, listTime / queryTime);
			printf("\npeer: mpd's database built from scratch in %.2f s; `lsindex -v` vs. "
				   "`mpc list genre`, same turns: %.2fx\n",
				update, valuesTime / listTime);
			if (Lines(listed.out) != size_t(kGenres)) {
				fprintf(stderr, "the peer listed %zu genres\n", Lines(listed.out));
				right = false;
			}
		} else
			printf("\npeer: mpd and mpc are not both installed; no peer row\n");
		if (cold)
			ColdRows(queryCommand, valuesCommand, daemon.get(), runs, queryTime, valuesTime,
				listTime);
		printf("target: `lsindex -v` at most 3x the 12-file query: %s\n",
			valuesTime <= 3 * queryTime ? "met" : "not met");
		if (!right) {
			fprintf(stderr,
				"the answers were not the library's (%zu query lines, %zu values, "
				"%lld files counted, %zu paths for '*')\n",
				Lines(query.out), Lines(values.out), counted, Lines(everything.out));
			return 1;
		}
	} catch (const std::exception& e) {
		fprintf(stderr, "bench_index_values: %s\n", e.what());
		return 1;
	}
	return 0;
}
