// Play through the real application object when the bound player fails: a program that is
// missing, one that is not executable, one that exits at once, and a .desktop file that is
// not a valid entry. Each is reported under "launch SoundPlay: ", nothing crashes, and the
// collected files are dropped as after any launch.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <EntryRef.h>
#include <Errors.h>
#include <List.h>
#include <Message.h>

#include "AppFixture.h"
#include "ConsoleCapture.h"

namespace {

const char kSoundPlay[] = "application/x-vnd.marcone-soundplay";

}  // namespace

class PlayerFault : public AppFixture {
protected:
	void SetUp() override
	{
		alarm(120);  // watchdog: a hanging launch ends the binary instead of CI
		AppFixture::SetUp();
		fBin = fHome.MakeDir("bin");
	}

	void TearDown() override
	{
		AppFixture::TearDown();
		alarm(0);
	}

	std::string Program(const std::string& name, const std::string& body, mode_t mode)
	{
		std::string path = fBin + "/" + name;
		fHome.WriteFile("bin/" + name, body);
		chmod(path.c_str(), mode);
		return path;
	}

	void Bind(const std::string& contents)
	{
		fHome.WriteFile("home/.local/share/applications/soundplay.desktop", contents);
	}

	static std::string Entry(const std::string& exec)
	{
		return "[Desktop Entry]\nType=Application\nName=soundplay\nExec=" + exec
			+ " %F\nX-Bekit-Signature=" + kSoundPlay + "\n";
	}

	// Plays two collected files; returns the console.
	std::string Play()
	{
		std::string dir = fHome.MakeDir("music");
		for (const char* name : {"a.mp3", "b c.mp3"})
			App().file_list.push_back(Library::RefFor(fLibrary.AddFile(dir + "/" + name)));
		BMessage message('play');
		message.AddString("playerAppSig", kSoundPlay);
		ConsoleCapture capture;
		App().Play(&message);
		return capture.Take();
	}

	// Trace lines containing `part`, once at least one has appeared (or after 10 s).
	std::vector<std::string> AwaitTrace(const std::string& part) const
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		for (;;) {
			std::vector<std::string> lines = Trace(part);
			if (!lines.empty() || std::chrono::steady_clock::now() > deadline)
				return lines;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	}

	std::string fBin;
};

TEST_F(PlayerFault, ABrokenPlayerIsReportedWithItsStatusAndTheFilesAreDropped)
{
	const struct {
		const char* name;
		std::string entry;
		status_t status;
	} kCases[] = {
		{"missing program", Entry(fBin + "/no-such-player"), B_LAUNCH_FAILED_APP_NOT_FOUND},
		{"not executable", Entry(Program("plain", "#!/bin/sh\nexit 0\n", 0644)),
			B_LAUNCH_FAILED_APP_NOT_FOUND},
		{"no group header",
			"Type=Application\nExec=/bin/true %F\nX-Bekit-Signature=" + std::string(kSoundPlay)
				+ "\n",
			B_LAUNCH_FAILED_APP_NOT_FOUND},
		{"no Exec",
			"[Desktop Entry]\nType=Application\nName=soundplay\nX-Bekit-Signature="
				+ std::string(kSoundPlay) + "\n",
			B_LAUNCH_FAILED_APP_NOT_FOUND},
		{"unclosed quote in Exec", Entry("\"/bin/true"), B_LAUNCH_FAILED_APP_NOT_FOUND},
		{"binary garbage",
			std::string("\x7f"
						"ELF\0\xff\xfe[Desktop",
				13),
			B_LAUNCH_FAILED_APP_NOT_FOUND},
		// Last, so that a catalog that kept an earlier entry shows here.
		{"a good entry again", Entry("/bin/true"), B_OK},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		Bind(c.entry);
		EXPECT_EQ(Report("launch SoundPlay: ", c.status), Play());
		EXPECT_TRUE(App().file_list.empty());
		std::filesystem::remove_all(fHome.Root() + "/music");
	}
	EXPECT_TRUE(Trace("\"alert\"").empty());
	// The good entry's child is reaped here, not in the next test's trace.
	EXPECT_EQ(1u, AwaitTrace("\"exit\",\"program\":\"/bin/true\"").size());
}

TEST_F(PlayerFault, APlayerThatExitsAtOnceIsALaunchAndItsStatusIsTraced)
{
	std::string program = Program("quits", "#!/bin/sh\nexit 3\n", 0755);
	Bind(Entry(program));
	EXPECT_EQ(Report("launch SoundPlay: ", B_OK), Play());
	EXPECT_TRUE(App().file_list.empty());
	std::vector<std::string> exits = AwaitTrace("\"exit\",\"program\":\"" + program + "\"");
	ASSERT_EQ(1u, exits.size());
	EXPECT_NE(std::string::npos, exits[0].find("\"status\":3")) << exits[0];
}
