// A home with a real library, the recording player bound to SoundPlay and settings that
// tick every genre box, for fault tests that drive the real program: it is started as a
// child, given Play through its window, and watched through its console, its trace and the
// player's records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Library.h"
#include "TempHome.h"
#include "VelorinProcess.h"

class RunningVelorin {
public:
	RunningVelorin();
	// The temporary home below base rather than the build tree.
	explicit RunningVelorin(const std::string& homeBase);
	~RunningVelorin();

	const TempHome& Home() const { return fHome; }
	Library& Tracks() { return fLibrary; }

	// Binds SoundPlay to `player`, a recording player (the build's own by default).
	void BindPlayer(const std::string& player) const;
	// Settings for the next start: the discovery strategy; every box ticked, SoundPlay.
	void WriteSettings(bool live) const;

	// Starts the program; false (with a failure added) when its window does not show.
	bool Start();
	// Clicks Play the way the window's button does; false when it cannot be delivered.
	bool Play() const;
	// Waits until the console holds `text` `count` times; false on timeout.
	bool WaitForConsole(const std::string& text, size_t count = 1, int timeoutMs = 20000) const;
	// Trace lines holding `part`.
	size_t TraceCount(const std::string& part) const;
	std::string Console() const;
	// Ends the program by 'quit'; its exit status (-1 when it had to be killed).
	int Quit();
	// Runs hey with `code` (to window `window`, or the application); its exit status.
	int Hey(const char* code, int window = -1) const;
	void Signal(int signal) const;
	// Waits for the program to end by itself; its exit status (-1 when it had to be killed).
	int Wait();

	// The file lists of the player's starts, in no particular order.
	std::vector<std::vector<std::string>> PlayerStarts() const;

	static size_t Count(const std::string& text, const std::string& part);

private:
	TempHome fHome;
	Library fLibrary;
	std::string fRecords;
	std::unique_ptr<VelorinProcess> fProcess;
};
