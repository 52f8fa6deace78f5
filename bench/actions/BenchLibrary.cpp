#include "BenchLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Entry.h>
#include <Query.h>
#include <Reindex.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>
#include <fs_info.h>

#include "GenreTerm.h"
#include "SortedGenres.h"

const char* const BenchLibrary::kTenthGenre = "Rock";

namespace {

const int kFilesPerDirectory = 100;

// Matches of `predicate` on the first query-capable volume, or a negative status.
int64 CountMatches(const char* predicate)
{
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		status_t status = query.SetVolume(&volume);
		if (status == B_OK)
			status = query.SetPredicate(predicate);
		if (status == B_OK)
			status = query.Fetch();
		if (status != B_OK)
			return status;
		int64 count = 0;
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK)
			count++;
		return count;
	}
	return B_ENTRY_NOT_FOUND;
}

}  // namespace

BenchLibrary::BenchLibrary(const std::string& root, int files)
	:
	fRoot(root),
	fFiles(files)
{
	// The table's names, the tenth genre first, and two names no table knows.
	fGenres.push_back(kTenthGenre);
	std::vector<std::string> others;
	for (int32 i = 0; i < kSortedGenreCount; i++) {
		if (strcmp(sorted_genres[i], kTenthGenre) != 0)
			others.push_back(sorted_genres[i]);
	}
	others.push_back("Chiptune");
	others.push_back("Synthwave");
	// The tail's ranks in a fixed random order, so big genres are not all early in the
	// alphabet (the index keeps values in byte order).
	std::mt19937 shuffle(20261222);
	std::shuffle(others.begin(), others.end(), shuffle);
	fGenres.insert(fGenres.end(), others.begin(), others.end());

	int tenth = files / 10;
	int rest = files - tenth;
	double harmonic = 0;
	for (size_t k = 1; k < fGenres.size(); k++)
		harmonic += 1.0 / double(k);
	fCounts.assign(fGenres.size(), 0);
	fCounts[0] = tenth;
	int given = 0;
	for (size_t k = 1; k < fGenres.size(); k++) {
		fCounts[k] = int(std::floor(rest / harmonic / double(k)));
		given += fCounts[k];
	}
	// What rounding left over goes to the tail, one file each from its end.
	for (size_t k = fGenres.size() - 1; given < rest; k = k > 1 ? k - 1 : fGenres.size() - 1) {
		fCounts[k]++;
		given++;
	}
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
		int fd = open(fPaths.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
		if (fd < 0) {
			*error = "create " + fPaths.back() + ": " + strerror(errno);
			return false;
		}
		const std::string& genre = fGenres[size_t(genreOf[size_t(i)])];
		// With its terminating NUL, as the platform's own string attributes are stored.
		int set = fsetxattr(fd, "user.Audio:Genre", genre.c_str(), genre.size() + 1, 0);
		int saved = errno;
		close(fd);
		if (set != 0) {
			*error = "setxattr " + fPaths.back() + ": " + strerror(saved);
			return false;
		}
	}

	dev_t device = dev_for_path(fRoot.c_str());
	if (status_t(device) < 0) {
		*error = "no volume for " + fRoot;
		return false;
	}
	status_t status = fs_create_index(device, "Audio:Genre", B_STRING_TYPE, 0);
	if (status != B_OK) {
		*error = std::string("fs_create_index: ") + strerror(status);
		return false;
	}
	bekit::ReindexStats stats;
	status = bekit::Reindex(fRoot.c_str(), true, &stats);
	if (status != B_OK) {
		*error = std::string("reindex: ") + strerror(status);
		return false;
	}

	int64 all = CountMatches("('Audio:Genre'='*')");
	int64 tenth = CountMatches(GenreTerm::For(kTenthGenre).String());
	if (all != fFiles || tenth != fCounts[0]) {
		char text[160];
		snprintf(text, sizeof text, "index answers %lld files (expected %d) and %lld of %s "
			"(expected %d)", (long long)all, fFiles, (long long)tenth, kTenthGenre, fCounts[0]);
		*error = text;
		return false;
	}
	return true;
}
