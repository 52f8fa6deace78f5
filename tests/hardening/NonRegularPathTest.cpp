// A FIFO where the real program expects its settings file, and a kit application that is
// sent SIGTERM or SIGINT while it is still starting. Nothing may block for ever: a settings
// path that is not a regular file is read as no settings (the defaults) and replaced by a
// good file at the end; a signal ends a program that has not finished starting.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <File.h>
#include <Message.h>

#include "RunningVelorin.h"
#include "TempHome.h"

extern char** environ;

TEST(NonRegularPath, AFifoAtTheSettingsPathGivesTheDefaultsAndIsReplacedAtTheEnd)
{
	RunningVelorin velorin;
	std::string music = velorin.Tracks().AddVolume("music");
	velorin.Tracks().AddTrack(music, "r.mp3", "Rock");
	std::string settings = velorin.Home().Config() + "/Orvanta.Velorin";
	ASSERT_EQ(0, mkfifo(settings.c_str(), 0600));

	ASSERT_TRUE(velorin.Start());
	EXPECT_EQ(0, velorin.Quit()) << velorin.Console();

	struct stat st;
	ASSERT_EQ(0, lstat(settings.c_str(), &st));
	EXPECT_TRUE(S_ISREG(st.st_mode));
	BMessage saved;
	BFile file(settings.c_str(), B_READ_ONLY);
	ASSERT_EQ(B_OK, saved.Unflatten(&file));
	// The defaults: SoundPlay, Live off.
	int8 player = -1;
	EXPECT_EQ(B_OK, saved.FindInt8("player", &player));
	EXPECT_EQ(2, player);
	bool live = true;
	EXPECT_EQ(B_OK, saved.FindBool("live", &live));
	EXPECT_FALSE(live);
}

TEST(NonRegularPath, ASignalEndsAnApplicationThatIsStillStarting)
{
	for (int signal : {SIGTERM, SIGINT}) {
		SCOPED_TRACE(strsignal(signal));
		TempHome home;
		std::string out = home.Root() + "/out.txt";
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
			O_WRONLY | O_CREAT | O_TRUNC, 0644);
		char* argv[] = {const_cast<char*>(STALLED_START), nullptr};
		pid_t pid = -1;
		ASSERT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ));
		posix_spawn_file_actions_destroy(&actions);

		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (ReadWholeFile(out).find("starting") == std::string::npos
			&& std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		ASSERT_NE(std::string::npos, ReadWholeFile(out).find("starting"));

		kill(pid, signal);
		int status = 0;
		pid_t done = 0;
		while ((done = waitpid(pid, &status, WNOHANG)) == 0
			&& std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		if (done != pid) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			ADD_FAILURE() << "the signal did not end the starting application";
			continue;
		}
		EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
	}
}

// The kit's own configuration files in the settings directory: a FIFO there is ignored
// (the volume table: the mounted file systems are the volumes; the user directories: the
// Desktop is ~/Desktop), never waited on.
TEST(NonRegularPath, AFifoAtTheVolumeTableHoldsUpNoStart)
{
	RunningVelorin velorin;
	std::string table = velorin.Home().MakeDir("home/.config/bekit") + "/volumes";
	std::filesystem::remove(table);
	ASSERT_EQ(0, mkfifo(table.c_str(), 0600));
	ASSERT_TRUE(velorin.Start());
	EXPECT_EQ(0, velorin.Quit()) << velorin.Console();
}

TEST(NonRegularPath, AFifoAtTheUserDirectoriesFileHoldsUpNoPlaylist)
{
	RunningVelorin velorin;
	std::string music = velorin.Tracks().AddVolume("music");
	velorin.Tracks().AddTrack(music, "r.mp3", "Rock");
	velorin.WriteSettings(false);
	ASSERT_EQ(0, mkfifo((velorin.Home().Config() + "/user-dirs.dirs").c_str(), 0600));
	ASSERT_TRUE(velorin.Start());
	ASSERT_EQ(0, velorin.Hey("list", 0));
	// The command's last console report: the playlist has been written by then.
	EXPECT_TRUE(velorin.WaitForConsole("message->FindString(genre)\n")) << velorin.Console();
	EXPECT_EQ(0, velorin.Quit()) << velorin.Console();
	EXPECT_TRUE(std::filesystem::is_regular_file(velorin.Home().Desktop() + "/SoundPlay playlist"));
}
