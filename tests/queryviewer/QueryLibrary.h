// Two real volumes in a temporary home, both indexing Audio:Genre, and a third one without
// an index; tagged files on them, and saved query files.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "TempHome.h"

class QueryLibrary : public ::testing::Test {
protected:
	void SetUp() override;

	// A file on volume 1 or 2 (or 3, which has no index) with Audio:Genre = genre.
	std::string Track(int volume, const std::string& name, const std::string& genre) const;
	// A saved query file in the home holding `predicate` (and its NUL) as _trk/qrystr.
	std::string SavedQueryFile(const std::string& name, const std::string& predicate) const;

	TempHome fHome;
	std::string fRoots[3];
};
