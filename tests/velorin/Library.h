// Real volumes for program tests: directories listed in the volume table of a temporary
// home, with or without an index, holding files that carry Audio:Genre.
#pragma once

#include <string>
#include <vector>

#include <EntryRef.h>

class TempHome;

class Library {
public:
	enum Index { kGenreIndex, kOtherIndex, kNoIndex };

	explicit Library(const TempHome& home);

	// A new volume root below the home, appended to the volume table. kOtherIndex gives a
	// volume that answers queries but has no index for Audio:Genre, so fetching fails.
	std::string AddVolume(const std::string& name, Index index = kGenreIndex);
	// A file below `root` whose Audio:Genre holds `genre` (with its terminating NUL unless
	// `withNul` is false), written through the kit so the index stays current.
	std::string AddTrack(const std::string& root, const std::string& relative,
		const std::string& genre, bool withNul = true);
	// A file without attributes.
	std::string AddFile(const std::string& path, const std::string& data = "x");

	static entry_ref RefFor(const std::string& path);

private:
	const TempHome& fHome;
	std::vector<std::string> fRoots;
};
