// AC_window on the headless display, beside an application that records every message the
// window posts to it. One window per test; the settings file lives in the test's home.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Message.h>

#include "AC_window.h"
#include "TempHome.h"

class BCheckBox;

class WindowFixture : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Writes `settings` as the settings file.
	void WriteSettings(const BMessage& settings) const;
	// Creates the window for `genres` (console captured in fConstruction) and shows it.
	AC_window* Open(const std::vector<std::string>& genres);
	// Closes the window through its Quit, as the close box does.
	void Close();

	// Runs `body` with the window locked.
	void Locked(const std::function<void()>& body) const;
	// Everything the window has handled so far is done.
	void Idle() const;
	BCheckBox* Box(int32 index) const;
	// Clicks the middle of a view (through the display, as real input).
	void ClickView(BView* view) const;

	// The next command the window posted to the application (what 0 on timeout).
	BMessage NextCommand(int timeoutMs = 5000) const;
	// Commands posted so far and not yet taken.
	size_t PendingCommands() const;
	// Lines of the platform trace containing `part`.
	std::vector<std::string> Trace(const std::string& part) const;

	// What PrintToStream writes for `message`.
	static std::string Dump(const BMessage& message);

	TempHome fHome;
	std::string fTrace;
	AC_window* fWindow = nullptr;
	std::string fConstruction;
};
