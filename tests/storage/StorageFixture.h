// Temporary volumes for Storage Kit tests: a TempHome whose volume table lists fresh root
// directories, with helpers to tag files and run queries.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SupportDefs.h>
#include <TempHome.h>

class StorageFixture : public ::testing::Test {
protected:
	StorageFixture() = default;
	// The temporary home below base rather than the build tree.
	explicit StorageFixture(const std::string& homeBase) : fHome(homeBase) {}

	// Writes a volume table naming roots "vol0".."vol<n-1>" below the temporary home.
	void MakeVolumes(int count);
	std::string Root(int volume) const;
	dev_t Device(int volume) const;
	// Creates an empty file (and its directories) below a volume root; answers its path.
	std::string File(int volume, const std::string& relative) const;
	// Writes Audio:Genre through the kit, with or without the terminating NUL.
	void Tag(const std::string& path, const std::string& genre, bool withNul = true) const;
	// Runs a query on a volume; answers the host paths, or the first failing status.
	status_t Query(int volume, const std::string& predicate, std::vector<std::string>* paths) const;
	std::vector<std::string> Paths(int volume, const std::string& predicate) const;

	TempHome fHome;
	int fVolumes = 0;
};

// The genre term the program builds for a genre.
std::string GenreTerm(const std::string& genre);
