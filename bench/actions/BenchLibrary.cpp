#include "BenchLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "GenreTerm.h"
#include "GenreFiles.h"
#include "SortedGenres.h"

const char* const BenchLibrary::kTenthGenre = "Rock";

namespace {

const int kFilesPerDirectory = 100;

}  // namespace

BenchLibrary::BenchLibrary(const std::string& root, int files) : fRoot(root), fFiles(files)
{
	// The table's names and two names no table knows; the tenth genre is the third largest.
	std::vector<std::string> others;
	for (int32 i = 0; i < kSortedGenreCount; i++) {
		if (strcmp(sorted_genres[i], kTenthGenre) != 0)
			others.push_back(sorted_genres[i]);
	}
	others.push_back("Chiptune");
	others.push_back("Synthwave");
	// Ranks in a fixed random order, so the big genres are not all early in the alphabet
	// (the index keeps values in byte order).
	std::mt19937 shuffle(20261222);
	std::shuffle(others.begin(), others.end(), shuffle);
	fGenres.assign(others.begin(), others.begin() + 2);
	fGenres.push_back(kTenthGenre);
	fGenres.insert(fGenres.end(), others.begin() + 2, others.end());

	// The spread of the query benchmark's library: three genres of 12, 11 and 10 percent,
	// the rest 1/rank of what remains (at least one file each while there are files).
	fCounts.assign(fGenres.size(), 0);
	fCounts[0] = files * 12 / 100;
	fCounts[1] = files * 11 / 100;
	fCounts[2] = files / 10;
	int rest = files - fCounts[0] - fCounts[1] - fCounts[2];
	double harmonic = 0;
	for (size_t r = 1; r + 3 <= fGenres.size(); r++)
		harmonic += 1.0 / double(r);
	int given = 0;
	for (size_t r = 1; r + 3 <= fGenres.size() && given < rest; r++) {
		fCounts[r + 2] = std::min(rest - given, std::max(1, int(rest / harmonic / double(r))));
		given += fCounts[r + 2];
	}
	fCounts[3] += rest - given;
}

std::vector<std::string> BenchLibrary::UsedGenres() const
{
	std::vector<std::string> used;
	for (size_t k = 0; k < fGenres.size(); k++) {
		if (fCounts[k] > 0)
			used.push_back(fGenres[k]);
	}
	return used;
}

int BenchLibrary::CountOf(const std::string& genre) const
{
	for (size_t k = 0; k < fGenres.size(); k++) {
		if (fGenres[k] == genre)
			return fCounts[k];
	}
	return 0;
}

bool BenchLibrary::Generate(std::string* error)
{
	// Which genre each file gets: the counts laid out, then shuffled, so every genre is
	// spread over the whole tree.
	std::vector<int> genreOf;
	genreOf.reserve(size_t(fFiles));
	for (size_t k = 0; k < fCounts.size(); k++)
		genreOf.insert(genreOf.end(), size_t(fCounts[k]), int(k));
	std::mt19937 shuffle(4711);
	std::shuffle(genreOf.begin(), genreOf.end(), shuffle);

	fPaths.reserve(size_t(fFiles));
	char name[64];
	for (int i = 0; i < fFiles; i++) {
		if (i % kFilesPerDirectory == 0) {
			snprintf(name, sizeof name, "/artist-%04d", i / kFilesPerDirectory);
			fDirectories.push_back(fRoot + name);
			if (mkdir(fDirectories.back().c_str(), 0755) != 0) {
				*error = "mkdir " + fDirectories.back() + ": " + strerror(errno);
				return false;
			}
		}
		snprintf(name, sizeof name, "/track-%06d.mp3", i);
		fPaths.push_back(fDirectories.back() + name);
		if (!GenreFiles::Create(fPaths.back(), fGenres[size_t(genreOf[size_t(i)])], error))
			return false;
	}

	if (!GenreFiles::Index(fRoot, error))
		return false;

	int64 all = GenreFiles::CountMatches("('Audio:Genre'='*')");
	int64 tenth = GenreFiles::CountMatches(GenreTerm::For(kTenthGenre).String());
	if (all != fFiles || tenth != CountOf(kTenthGenre)) {
		char text[160];
		snprintf(text, sizeof text,
			"index answers %lld files (expected %d) and %lld of %s "
			"(expected %d)",
			(long long)all, fFiles, (long long)tenth, kTenthGenre, CountOf(kTenthGenre));
		*error = text;
		return false;
	}
	return true;
}
