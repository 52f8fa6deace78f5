// Generates a library of 100,000 files in 1,000 directories tagged with Audio:Genre over
// 150 genres (three genres of 10,000+ files, the rest Zipf-distributed), indexes it, and
// prints each measurement as a median over repeated runs with its ratio to a baseline
// measured in the same run.
//
//   bench_queries [FILES] [--dir DIR]   (defaults: 100000, a fresh directory in
//                                        $BEKIT_BENCH_DIR, else /var/tmp)
#include "BenchArgs.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Entry.h>
#include <Errors.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>
#include <fs_info.h>

#include "Reindex.h"

namespace {

const int kGenres = 150;
const int kDirectories = 1000;
// The report labels and a comment in main spell out 148, and main fixes the first 100 names as
// existing ones, so a change here has to be carried there too.
const int kExistenceTests = 148;

double Milliseconds(const std::function<void()>& work)
{
	auto start = std::chrono::steady_clock::now();
	work();
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
		.count();
}

// Sorts the run times and takes the element at size/2: the exact middle for the odd counts used
// here, such as the third of five. `runs` must be at least 1. Whatever `work` assigns outside
// itself is left as the last run set it, which main relies on for its counts.
double Median(int runs, const std::function<void()>& work)
{
	std::vector<double> times;
	for (int i = 0; i < runs; i++)
		times.push_back(Milliseconds(work));
	std::sort(times.begin(), times.end());
	return times[times.size() / 2];
}

std::string GenreName(int rank)
{
	char name[32];
	snprintf(name, sizeof name, "Genre %03d", rank);
	return name;
}

// Builds an equality predicate in which the genre is taken literally: quotes, backslashes and
// wildcard characters get a backslash, so Rock'n'Roll becomes ('Audio:Genre'='Rock\'n\'Roll').
std::string Term(const std::string& genre)
{
	std::string term = "('Audio:Genre'='";
	for (char c : genre) {
		if (strchr("'\"\\*?[]", c))
			term += '\\';
		term += c;
	}
	return term + "')";
}

// Files per genre: three large genres, the rest 1/rank of what remains.
std::vector<int> Distribution(int files)
{
	std::vector<int> counts(kGenres, 0);
	// For 100,000 files these are 12,000, 11,000 and 10,000, leaving 67,000 for the other 147
	// genres.
	int big[3] = {files * 12 / 100, files * 11 / 100, files * 10 / 100};
	int rest = files - big[0] - big[1] - big[2];
	double harmonic = 0;
	for (int r = 1; r <= kGenres - 3; r++)
		harmonic += 1.0 / r;
	int assigned = 0;
	for (int i = 0; i < 3; i++)
		counts[i] = big[i];
	for (int r = 1; r <= kGenres - 3; r++) {
		// Dividing by the harmonic sum (about 5.571) makes the shares add up to about `rest`: of
		// 67,000, r = 1 gets 12,026 and r = 147 gets 81. In a small library the last shares round
		// down to 0 (670 / 5.571 / 147 is 0.8), and max keeps one file in each genre.
		counts[r + 2] = std::max(1, int(rest / harmonic / r));
		assigned += counts[r + 2];
	}
	// What rounding down left over goes to one genre, so the counts add up to exactly `files`.
	counts[3] += rest - assigned;
	return counts;
}

struct Library {
	std::string root;
	// Parallel to genreOf: entry i of both describes the same file, so they must grow together.
	std::vector<std::string> paths;
	std::vector<int> genreOf;
};

void Generate(Library* library, int files)
{
	std::vector<int> counts = Distribution(files);
	std::vector<int> genres;
	// One entry per file, with genre g repeated counts[g] times; the shuffle then scatters each
	// genre over the directories.
	for (int g = 0; g < kGenres; g++)
		genres.insert(genres.end(), size_t(counts[g]), g);
	genres.resize(size_t(files), 0);
	// The fixed seed gives repeated runs of the same size the same assignment of genres to files.
	std::mt19937 random(20261222);
	std::shuffle(genres.begin(), genres.end(), random);
	// Rounded up so that the directory number stays below kDirectories: 100,000 files give 100 per
	// directory, while 1,500 give 2 per directory and so only 750 directories.
	int perDirectory = (files + kDirectories - 1) / kDirectories;
	for (int i = 0; i < files; i++) {
		char relative[64];
		snprintf(relative, sizeof relative, "/artist-%04d", i / perDirectory);
		std::string dir = library->root + relative;
		if (i % perDirectory == 0)
			mkdir(dir.c_str(), 0755);
		snprintf(relative, sizeof relative, "/track-%06d.mp3", i);
		std::string path = dir + relative;
		int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
		if (fd < 0) {
			perror(path.c_str());
			exit(1);
		}
		std::string genre = GenreName(genres[size_t(i)]);
		// As tagging programs write it: a string with its terminating NUL.
		fsetxattr(fd, "user.Audio:Genre", genre.c_str(), genre.size() + 1, 0);
		close(fd);
		library->paths.push_back(path);
		library->genreOf.push_back(genres[size_t(i)]);
	}
}

template <typename Visit> void Walk(const std::string& dir, const Visit& visit)
{
	DIR* stream = opendir(dir.c_str());
	if (!stream)
		return;
	std::vector<std::string> subdirectories;
	while (dirent* d = readdir(stream)) {
		// Besides hidden entries this drops "." and "..", without which the recursion would not
		// end.
		if (d->d_name[0] == '.')
			continue;
		std::string path = dir + "/" + d->d_name;
		if (d->d_type == DT_DIR)
			subdirectories.push_back(path);
		else
			visit(path);
	}
	closedir(stream);
	// Recursing only after closedir keeps a single directory stream open, however deep the tree
	// is.
	for (const std::string& sub : subdirectories)
		Walk(sub, visit);
}

// The program's existence test: a volume sweep asking each query for one reference.
bool GenreExists(const std::string& genre)
{
	std::string term = Term(genre);
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		query.SetVolume(&volume);
		query.SetPredicate(term.c_str());
		query.Fetch();
		entry_ref ref;
		if (query.GetNextRef(&ref) == B_OK)
			return true;
	}
	return false;
}

// Counts every match on one volume. A failed fetch gives -1, which equals no file count, so main's
// final check fails as well.
int CollectAll(const char* predicate, dev_t device)
{
	BVolume volume(device);
	BQuery query;
	query.SetVolume(&volume);
	query.SetPredicate(predicate);
	if (query.Fetch() != B_OK)
		return -1;
	int count = 0;
	entry_ref ref;
	while (query.GetNextRef(&ref) == B_OK)
		count++;
	return count;
}

void Report(const char* what, double measured, const char* baselineName, double baseline,
	const char* target)
{
	printf("%-44s %10.2f ms   %-34s %10.2f ms   ratio %7.3f   %s\n", what, measured, baselineName,
		baseline, measured / baseline, target);
}

}  // namespace

int main(int argc, char** argv)
{
	int files = 100000;
	std::string base = BenchArgs::DefaultDir();
	int positional = 0;
	bool bad = false;
	for (int i = 1; i < argc; i++) {
		if (BenchArgs::IsHelp(argv[i])) {
			printf("usage: bench_queries [FILES (at least %d)] [--dir DIR | DIR]\n", kDirectories);
			return 0;
		} else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
			base = argv[++i];
		} else if (positional == 0 && atoi(argv[i]) > 0) {
			files = atoi(argv[i]);
			positional++;
		} else if (positional <= 1 && argv[i][0] != '-') {
			base = argv[i];
			// 2 closes the positional arguments: a number may come before the directory, but
			// nothing positional may follow it.
			positional = 2;
		} else {
			bad = true;
		}
	}
	if (bad || files < kDirectories) {
		fprintf(stderr, "usage: bench_queries [FILES (at least %d)] [--dir DIR | DIR]\n",
			kDirectories);
		return 2;
	}
	// mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
	std::string pattern = base + "/bench-queries-XXXXXX";
	if (!mkdtemp(pattern.data())) {
		perror(pattern.c_str());
		return 1;
	}
	std::string work = pattern;
	std::string home = work + "/home";
	std::filesystem::create_directories(home + "/.config/bekit");
	std::filesystem::create_directories(home + "/.local/share");
	// Set before the first volume, index or query call, so that settings and data looked up
	// through these variables land under `work`, which is removed at the end.
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
	Library library;
	library.root = work + "/library";
	mkdir(library.root.c_str(), 0755);
	FILE* table = fopen((home + "/.config/bekit/volumes").c_str(), "w");
	fprintf(table, "%s\n", library.root.c_str());
	fclose(table);

	printf("bench_queries: %d files in %d directories, %d genres, %u cores\n", files, kDirectories,
		kGenres, std::thread::hardware_concurrency());
	double generated = Milliseconds([&] { Generate(&library, files); });
	std::vector<int> counts = Distribution(files);
	printf("generated in %.0f ms; largest genres: %d, %d, %d files\n", generated, counts[0],
		counts[1], counts[2]);
	dev_t device = dev_for_path(library.root.c_str());
	if (fs_create_index(device, "Audio:Genre", B_STRING_TYPE, 0) != B_OK) {
		fprintf(stderr, "bench_queries: cannot create the index\n");
		return 1;
	}

	// Baselines.
	double walkLstat = Median(5, [&] {
		struct stat st;
		Walk(library.root, [&](const std::string& path) { lstat(path.c_str(), &st); });
	});
	double getxattrAll = Median(5, [&] {
		char buffer[64];
		for (const std::string& path : library.paths)
			getxattr(path.c_str(), "user.Audio:Genre", buffer, sizeof buffer);
	});
	const int collected = 2;  // "Genre 002", 10% of the library
	// Serves twice: as the baseline's list of files and, by its size, as the count the index has
	// to return for this genre.
	std::vector<std::string> genrePaths;
	for (size_t i = 0; i < library.paths.size(); i++)
		if (library.genreOf[i] == collected)
			genrePaths.push_back(library.paths[i]);
	double getxattrGenre = Median(9, [&] {
		char buffer[64];
		for (const std::string& path : genrePaths)
			getxattr(path.c_str(), "user.Audio:Genre", buffer, sizeof buffer);
	});

	// Reindex from nothing (the index emptied before each run), then of an index that is
	// already current.
	std::vector<double> fresh;
	// Not done through Median, because removing and creating the index must stay outside the timed
	// part. The last run leaves the index filled for the measurements that follow.
	for (int run = 0; run < 3; run++) {
		fs_remove_index(device, "Audio:Genre");
		fs_create_index(device, "Audio:Genre", B_STRING_TYPE, 0);
		fresh.push_back(Milliseconds([&] { bekit::Reindex(library.root.c_str(), true); }));
	}
	std::sort(fresh.begin(), fresh.end());
	double reindexCurrent = Median(3, [&] { bekit::Reindex(library.root.c_str(), true); });

	// The 148 existence tests: 100 genres that exist, 48 that do not.
	std::vector<std::string> tested;
	// The step of 3 wraps at i = 50 (150 % 150 = 0), so the first 100 tests ask for 50 different
	// genres, each twice. The absent names run from "Absent 100" to "Absent 147".
	for (int i = 0; i < kExistenceTests; i++)
		tested.push_back(i < 100 ? GenreName((i * 3) % kGenres) : "Absent " + std::to_string(i));
	int found = 0;
	double existence = Median(15, [&] {
		// Reset in each run, so the final value counts one pass and not fifteen.
		found = 0;
		for (const std::string& genre : tested)
			found += GenreExists(genre) ? 1 : 0;
	});
	int bruteFound = 0;
	double brute = Median(3, [&] {
		std::set<std::string> genres;
		char buffer[64];
		Walk(library.root, [&](const std::string& path) {
			ssize_t got = getxattr(path.c_str(), "user.Audio:Genre", buffer, sizeof buffer);
			// strnlen drops the stored NUL: "Genre 002" is read as 10 bytes but must enter the set
			// as 9 characters to equal the tested name.
			if (got > 0)
				genres.insert(std::string(buffer, strnlen(buffer, size_t(got))));
		});
		bruteFound = 0;
		for (const std::string& genre : tested)
			bruteFound += genres.count(genre) ? 1 : 0;
	});
	int genreCount = 0;
	std::string genreTerm = Term(GenreName(collected));
	double collect = Median(9, [&] { genreCount = CollectAll(genreTerm.c_str(), device); });
	int starCount = 0;
	// Written out by hand because Term would escape the star. Every file carries a genre, so the
	// count should equal `files`.
	double star = Median(5, [&] { starCount = CollectAll("('Audio:Genre'='*')", device); });

	printf("\n");
	Report("148 existence tests (index)", existence, "one lstat walk of the library", walkLstat,
		"target < 0.05");
	Report("148 existence tests (brute force walk)", brute, "one lstat walk of the library",
		walkLstat, "(what the index saves)");
	char what[96];
	snprintf(what, sizeof what, "collect a %d-file genre", genreCount);
	// One buffer holds two strings: the label in the first 60 bytes, the baseline's name in the
	// remaining 36. The label must stay shorter than 60 bytes, and this write must come second.
	snprintf(what + 60, 36, "%zu getxattr calls", genrePaths.size());
	Report(what, collect, what + 60, getxattrGenre, "target <= 3");
	snprintf(what, sizeof what, "live predicate '*' (%d files)", starCount);
	Report(what, star, "one getxattr per file", getxattrAll, "");
	Report("reindex of the library (from empty)", fresh[1], "one getxattr per file", getxattrAll,
		"target <= 3");
	Report("reindex of the library (already current)", reindexCurrent, "one getxattr per file",
		getxattrAll, "target <= 3");
	printf("\nexistence tests found %d of %d names (brute force %d)\n", found, kExistenceTests,
		bruteFound);

	// The timings count only if the index agrees with the files on all three questions; otherwise
	// the exit status is 1, after the cleanup.
	bool consistent =
		found == bruteFound && genreCount == int(genrePaths.size()) && starCount == files;
	std::error_code ignored;
	// The error_code overload does not throw on a filesystem error, so a failed cleanup leaves the
	// result as it is.
	std::filesystem::remove_all(work, ignored);
	if (!consistent) {
		fprintf(stderr, "bench_queries: the index answered differently from the files\n");
		return 1;
	}
	return 0;
}
