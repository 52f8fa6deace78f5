// The load benchmark's library: empty files in directories of 100, each carrying an
// Audio:Genre string with its terminating NUL, over 1,000 genres in a Zipf spread (rank k
// gets a share of 1/k, at least one file each): the table's 148 names and 852 names no table
// knows; fewer when the files are too few to give each genre one. The largest genre is the
// table's first name and is carried by the first file, so it is the first box of the window
// with either discovery.
#pragma once

#include <string>
#include <vector>

class LoadLibrary {
public:
	LoadLibrary(const std::string& root, int files, int genres);

	// Writes the files with setxattr, creates the Audio:Genre index and brings the values in
	// with one reindex of the tree, then confirms through a query that the index answers
	// every file. False with `error` set on any failure.
	bool Generate(std::string* error);

	int Files() const { return fFiles; }
	// Every genre in rank order (the largest first), and its file count.
	const std::vector<std::string>& Genres() const { return fGenres; }
	int CountOf(size_t rank) const { return fCounts[rank]; }
	// Genres of the built-in table among them.
	int TableGenres() const { return fTableGenres; }

private:
	std::string fRoot;
	int fFiles;
	int fTableGenres = 0;
	std::vector<std::string> fGenres;
	std::vector<int> fCounts;
};
