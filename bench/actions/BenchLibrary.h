// The benchmark's music library: empty files in directories of 100, each carrying an
// Audio:Genre string with its terminating NUL, laid out like the query benchmark's library:
// three genres of 12, 11 and exactly 10 percent of the files, the others sharing the rest
// in a Zipf spread (rank k gets a share of 1/k): a few huge genres, a long tail.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

class BenchLibrary {
public:
	// The genre that holds exactly files / 10 of them.
	static const char* const kTenthGenre;

	BenchLibrary(const std::string& root, int files);

	// Writes the files with setxattr, creates the Audio:Genre index and brings the values in
	// with one reindex of the tree, then confirms through queries that the index answers
	// every file and the tenth genre's count. False with `error` set on any failure.
	bool Generate(std::string* error);

	int Files() const { return fFiles; }
	int Directories() const { return int(fDirectories.size()); }
	// Every file, in creation order (directory by directory).
	const std::vector<std::string>& Paths() const { return fPaths; }
	// Genres that hold at least one file, in rank order.
	std::vector<std::string> UsedGenres() const;
	int CountOf(const std::string& genre) const;

private:
	std::string fRoot;
	int fFiles;
	std::vector<std::string> fDirectories;
	std::vector<std::string> fPaths;
	std::vector<std::string> fGenres;  // rank order
	std::vector<int> fCounts;          // files per genre, by rank
};
