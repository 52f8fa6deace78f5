/*
 * Builds a reproducible library of many small genre-tagged files whose genre sizes fall off by
 * Zipf's law. The constructor only plans: it settles the genre names by rank and a file count for
 * each, the counts adding up to the requested total. Generate then turns that plan into
 * directories and files, indexes them and checks the index's total.
 */
#include "LoadLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "GenreFiles.h"
#include "SortedGenres.h"

namespace {

const int kFilesPerDirectory = 100;

// The Zipf share of rank r among `genres`, at least one file.
int Share(int files, int genres, int rank)
{
	double harmonic = 0;
	for (int r = 1; r <= genres; r++)
		harmonic += 1.0 / double(r);
	return std::max(1, int(double(files) / harmonic / double(rank)));
}

// The most genres, up to `wanted`, that the spread over `files` can give one file each.
int MaxGenres(int files, int wanted)
{
	// Small shares are rounded up to one file, so many genres can overrun the total. With 10 files
	// and 10 wanted, the shares are 3 and nine 1s, 12 in all; 9 genres give 11, and 8 give 3 + 7 =
	// 10, which fits.
	int genres = std::max(1, std::min(files, wanted));
	for (;; genres--) {
		long given = 0;
		for (int r = 1; r <= genres && given <= files; r++)
			given += Share(files, genres, r);
		if (given <= files || genres == 1)
			return genres;
	}
}

}  // namespace

LoadLibrary::LoadLibrary(const std::string& root, int files, int genres)
	: fRoot(root), fFiles(files)
{
	genres = MaxGenres(files, genres);
	std::vector<std::string> others;
	// Starts at 1 because entry 0 is kept out of the shuffle to take the first rank.
	for (int32 i = 1; i < kSortedGenreCount && int(others.size()) + 1 < genres; i++)
		others.push_back(sorted_genres[i]);
	char name[32];
	for (int i = 1; int(others.size()) + 1 < genres; i++) {
		snprintf(name, sizeof name, "Genre %04d", i);
		others.push_back(name);
	}
	// Ranks after the first in a fixed random order, so size does not follow the alphabet.
	std::mt19937 shuffle(20261222);
	std::shuffle(others.begin(), others.end(), shuffle);
	fGenres.push_back(sorted_genres[0]);
	fGenres.insert(fGenres.end(), others.begin(), others.end());
	fTableGenres = int(std::min<size_t>(size_t(kSortedGenreCount), fGenres.size()));

	double harmonic = 0;
	for (size_t r = 1; r <= fGenres.size(); r++)
		harmonic += 1.0 / double(r);
	fCounts.assign(fGenres.size(), 0);
	int given = 0;
	for (size_t r = 1; r <= fGenres.size(); r++) {
		fCounts[r - 1] = std::max(1, int(double(files) / harmonic / double(r)));
		given += fCounts[r - 1];
	}
	// Rounding down leaves files over, and the largest genre takes them. MaxGenres has kept the
	// sum within the total, so this doesn't shrink a genre below one file.
	fCounts[0] += files - given;
}

bool LoadLibrary::Generate(std::string* error)
{
	std::vector<int> genreOf;
	genreOf.reserve(size_t(fFiles));
	// One entry per file, holding its genre's rank; the counts sum to fFiles, so the loop below
	// can index by file number.
	for (size_t k = 0; k < fCounts.size(); k++)
		genreOf.insert(genreOf.end(), size_t(fCounts[k]), int(k));
	std::mt19937 shuffle(4711);
	std::shuffle(genreOf.begin(), genreOf.end(), shuffle);
	// The first file carries the largest genre: the live discovery meets it first.
	std::swap(genreOf[0], *std::find(genreOf.begin(), genreOf.end(), 0));

	char name[64];
	std::string directory;
	for (int i = 0; i < fFiles; i++) {
		// File 250 opens no directory and lands in artist-0002, made at file 200. An existing
		// directory is an error, so the root must not hold an earlier library.
		if (i % kFilesPerDirectory == 0) {
			snprintf(name, sizeof name, "/artist-%04d", i / kFilesPerDirectory);
			directory = fRoot + name;
			if (mkdir(directory.c_str(), 0755) != 0) {
				*error = "mkdir " + directory + ": " + strerror(errno);
				return false;
			}
		}
		snprintf(name, sizeof name, "/track-%06d.mp3", i);
		std::string path = directory + name;
		if (!GenreFiles::Create(path, fGenres[size_t(genreOf[size_t(i)])], error))
			return false;
	}

	if (!GenreFiles::Index(fRoot, error))
		return false;
	int64 all = GenreFiles::CountMatches("('Audio:Genre'='*')");
	if (all != fFiles) {
		*error =
			"the index answers " + std::to_string(all) + " files, not " + std::to_string(fFiles);
		return false;
	}
	return true;
}
