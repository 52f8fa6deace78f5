// A temporary home with real volumes, and the process's one application object with fresh
// lists for each test (the object is created once; a process holds one application).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FL_app.h"
#include "Library.h"
#include "TempHome.h"

class AppFixture : public ::testing::Test {
protected:
	AppFixture();
	// The temporary home below base rather than the build tree.
	explicit AppFixture(const std::string& homeBase);

	void SetUp() override;
	void TearDown() override;

	static FL_app& App();

	// The genre list as texts.
	std::vector<std::string> Genres() const;
	// The leaf names of the file list, in order.
	std::vector<std::string> FileNames() const;
	// Lines of the platform trace that contain `part`.
	std::vector<std::string> Trace(const std::string& part) const;

	TempHome fHome;
	Library fLibrary;
	std::string fTrace;
};
