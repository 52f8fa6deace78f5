/*
 * Most calls forward to a child process held in fProcess, which exists only once Start() has run;
 * until then they answer with false, -1, zero or an empty string. The constructor and
 * WriteSettings() prepare files in the temporary home, so settings have to be written before the
 * start that should read them. Progress is then observed by counting substrings in the console and
 * trace text, while PlayerStarts() reads what the player left in fRecords.
 */
#include "RunningVelorin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <Message.h>
#include <Rect.h>

RunningVelorin::RunningVelorin()
	: RunningVelorin(std::filesystem::current_path().string() + "/tmp-homes")
{}

RunningVelorin::RunningVelorin(const std::string& homeBase)
	: fHome(homeBase), fLibrary(fHome), fRecords(fHome.MakeDir("records"))
{
	// The player inherits this through the program.
	setenv("VELORIN_PLAYER_DIR", fRecords.c_str(), 1);
	BindPlayer(TEST_PLAYER);
}

void RunningVelorin::BindPlayer(const std::string& player) const
{
	fHome.WriteFile("home/.local/share/applications/soundplay.desktop",
		"[Desktop Entry]\nType=Application\nName=SoundPlay\nExec=" + player
			+ " %F\n"
			  "X-Bekit-Signature=application/x-vnd.marcone-soundplay\n");
}

RunningVelorin::~RunningVelorin()
{
	if (fProcess)
		fProcess->Wait(0);
	unsetenv("VELORIN_PLAYER_DIR");
}

void RunningVelorin::WriteSettings(bool live) const
{
	BMessage settings;
	settings.AddRect("winrect", BRect(100, 100, 295, 580));
	settings.AddBool("live", live);
	settings.AddBool("ticked", true);
	settings.AddInt8("player", 2);
	settings.AddFloat("scrollbar", 0);
	ssize_t size = settings.FlattenedSize();
	std::string bytes(size_t(size), '\0');
	EXPECT_EQ(B_OK, settings.Flatten(bytes.data(), size));
	fHome.WriteFile("home/.config/Orvanta.Velorin", bytes);
}

bool RunningVelorin::Start()
{
	// The old process goes first, then its trace: a leftover "shown" line would satisfy the wait
	// below before the new window exists.
	fProcess.reset();
	std::filesystem::remove(fHome.Root() + "/trace.jsonl");
	fProcess = std::make_unique<VelorinProcess>(fHome.Root());
	if (!fProcess->WaitForTrace("\"state\":\"shown\"", 60000)) {
		ADD_FAILURE() << "the window never showed; console:\n" << Console();
		return false;
	}
	return true;
}

bool RunningVelorin::Play() const
{
	return fProcess && fProcess->Hey("play", 0) == 0;
}

bool RunningVelorin::WaitForConsole(const std::string& text, size_t count, int timeoutMs) const
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		// The count covers all console text so far, so waiting for a second occurrence needs count
		// 2. It is tested before the deadline, hence at least once even with a zero timeout.
		if (Count(Console(), text) >= count)
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
}

size_t RunningVelorin::TraceCount(const std::string& part) const
{
	return fProcess ? Count(fProcess->TraceText(), part) : 0;
}

std::string RunningVelorin::Console() const
{
	return fProcess ? fProcess->Console() : std::string();
}

int RunningVelorin::Quit()
{
	if (!fProcess)
		return -1;
	if (fProcess->Hey("quit") != 0) {
		ADD_FAILURE() << "'quit' could not be delivered";
		fProcess->Signal(SIGTERM);
	}
	return fProcess->Wait();
}

int RunningVelorin::Hey(const char* code, int window) const
{
	return fProcess ? fProcess->Hey(code, window) : -1;
}

void RunningVelorin::Signal(int signal) const
{
	if (fProcess)
		fProcess->Signal(signal);
}

int RunningVelorin::Wait()
{
	return fProcess ? fProcess->Wait(60000) : -1;
}

std::vector<std::vector<std::string>> RunningVelorin::PlayerStarts() const
{
	std::vector<std::vector<std::string>> starts;
	for (const auto& entry : std::filesystem::directory_iterator(fRecords)) {
		std::string name = entry.path().filename().string();
		// The length test comes first because size() - 5 would wrap around for a shorter name and
		// make substr throw.
		if (name.size() < 5 || name.substr(name.size() - 5) != ".args")
			continue;
		std::string data = ReadWholeFile(entry.path().string());
		std::vector<std::string> args;
		size_t start = 0;
		// A zero byte ends each argument: "a\0b c\0" yields "a" and "b c". An empty record still
		// counts as a start, with no arguments.
		for (size_t nul; (nul = data.find('\0', start)) != std::string::npos; start = nul + 1)
			args.push_back(data.substr(start, nul - start));
		starts.push_back(args);
	}
	return starts;
}

size_t RunningVelorin::Count(const std::string& text, const std::string& part)
{
	size_t count = 0;
	// Stepping by one counts overlapping matches too: "aa" occurs twice in "aaa".
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}
