// The real program's live discovery when a tagged file cannot be read by its user: the
// index answers with it, the program's own open or attribute read fails, and the console
// says so. Run as a user of no account when the suite runs as root, since root reads
// everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ReachablePrograms.h"
#include "RunningVelorin.h"
#include "Unprivileged.h"

extern char** environ;

namespace {

const char kFiller = '\x01';

// In a freshly forked child: becomes `id`, without root's supplementary groups.
bool Become(uid_t id)
{
	return setgroups(0, nullptr) == 0 && setgid(id) == 0 && setuid(id) == 0 && geteuid() == id;
}

class UnreadableHit : public ::testing::Test {
protected:
	UnreadableHit() : fVelorin(Unprivileged::HomeBase()) {}

	void SetUp() override
	{
		if (Unprivileged::Needed()) {
			fPrograms = std::make_unique<ReachablePrograms>(
				std::vector<std::string>{BEKIT_BIN_DIR "/velorin", BEKIT_BIN_DIR "/hey",
					BEKIT_BIN_DIR "/bekit-indexd", BEKIT_BIN_DIR "/addattr", TEST_PLAYER});
			fVelorin.BindPlayer(fPrograms->Path(TEST_PLAYER));
		}
		fMusic = fVelorin.Tracks().AddVolume("music");
		fVelorin.WriteSettings(true);
		fTrace = fVelorin.Home().Root() + "/trace.jsonl";
	}

	void TearDown() override { Stop(); }

	// The path by which the program's user runs `program`.
	std::string Program(const std::string& program) const
	{
		return fPrograms ? fPrograms->Path(program) : program;
	}

	// Starts build/bin/velorin with its standard output into a new pipe, as the throwaway
	// user when the suite runs as root. `fill`: the pipe is full before it starts, so its
	// first line waits until Drain reads.
	bool Start(bool fill)
	{
		if (Unprivileged::Needed() && !fUser)
			fUser = std::make_unique<Unprivileged>(fVelorin.Home().Root());  // hands it over
		int channel[2];
		if (pipe2(channel, O_CLOEXEC) != 0)
			return false;
		fOutput = channel[0];
		if (fill) {
			fcntl(channel[1], F_SETFL, O_NONBLOCK);
			std::string block(4096, kFiller);
			while (write(channel[1], block.data(), block.size()) > 0) {
			}
			while (write(channel[1], block.data(), 1) > 0) {
			}
			fcntl(channel[1], F_SETFL, 0);
		}
		std::vector<std::string> env = Environment();
		std::vector<char*> envp;
		for (std::string& entry : env)
			envp.push_back(entry.data());
		envp.push_back(nullptr);
		std::string program = Program(BEKIT_BIN_DIR "/velorin");
		char* argv[] = {program.data(), nullptr};
		uid_t user = fUser ? fUser->Id() : geteuid();
		std::string home = fVelorin.Home().Root();

		fflush(nullptr);
		fPid = fork();
		if (fPid == 0) {
			int null = open("/dev/null", O_RDONLY);
			if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(channel[1], STDOUT_FILENO) < 0
				|| chdir(home.c_str()) != 0 || (fUser && !Become(user)))
				_exit(125);
			execve(argv[0], argv, envp.data());
			_exit(127);
		}
		close(channel[1]);
		return fPid > 0;
	}

	// The test's environment for the program: headless, its trace to fTrace.
	std::vector<std::string> Environment() const
	{
		std::vector<std::string> env;
		for (char** e = environ; *e; e++) {
			std::string entry = *e;
			if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0
				&& entry.rfind("BEKIT_TRACE=", 0) != 0 && entry.rfind("SDL_VIDEODRIVER=", 0) != 0)
				env.push_back(entry);
		}
		env.push_back("BEKIT_TRACE=" + fTrace);
		env.push_back("SDL_VIDEODRIVER=dummy");
		return env;
	}

	// Sends the window `code` with hey, as the program's own user (the registry answers
	// no other); hey's exit status.
	int Hey(const char* code) const
	{
		std::vector<std::string> argv = {Program(BEKIT_BIN_DIR "/hey"), "--window", "0",
			"application/x-Orvanta.Velorin", code};
		if (fUser)
			return fUser->Run(argv, Environment()).status;
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		pid_t pid;
		if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
			return -1;
		int status = 0;
		waitpid(pid, &status, 0);
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// Reads the console until it holds `text` (false on timeout).
	bool DrainUntil(const std::string& text)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (std::chrono::steady_clock::now() < deadline) {
			ReadSome(50);
			if (fConsole.find(text) != std::string::npos)
				return true;
		}
		return false;
	}

	// Whether the program's main thread is blocked writing its standard output.
	bool BlockedInWrite() const
	{
		std::string syscall = ReadWholeFile("/proc/" + std::to_string(fPid) + "/syscall");
		if (!syscall.empty())
			return syscall.rfind(std::to_string(SYS_write) + " 0x1 ", 0) == 0;
		return ReadWholeFile("/proc/" + std::to_string(fPid) + "/wchan").find("pipe_write")
			!= std::string::npos;
	}

	bool WaitUntilBlockedInWrite() const
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (!BlockedInWrite()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}

	// Reads the console until the window is shown, and then what is left of what the program
	// wrote before it showed it: the trace can say "shown" while earlier lines still wait in
	// the pipe (false on timeout).
	bool DrainUntilShown()
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (std::chrono::steady_clock::now() < deadline) {
			ReadSome(50);
			if (ReadWholeFile(fTrace).find("\"state\":\"shown\"") != std::string::npos) {
				while (ReadSome(0)) {
				}
				return true;
			}
		}
		return false;
	}

	// Appends what the pipe holds within `timeoutMs`; whether anything came.
	bool ReadSome(int timeoutMs)
	{
		struct pollfd ready = {fOutput, POLLIN, 0};
		if (poll(&ready, 1, timeoutMs) <= 0)
			return false;
		char buffer[8192];
		ssize_t got = read(fOutput, buffer, sizeof buffer);
		if (got <= 0)
			return false;
		fConsole.append(buffer, size_t(got));
		return true;
	}

	std::string Console() const
	{
		return fConsole.substr(std::min(fConsole.find_first_not_of(kFiller), fConsole.size()));
	}

	void Stop()
	{
		if (fPid > 0) {
			kill(fPid, SIGTERM);
			auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			int status;
			while (waitpid(fPid, &status, WNOHANG) == 0) {
				if (std::chrono::steady_clock::now() > deadline) {
					kill(fPid, SIGKILL);
					waitpid(fPid, &status, 0);
					break;
				}
				ReadSome(20);
			}
			fPid = -1;
		}
		if (fOutput >= 0)
			close(fOutput);
		fOutput = -1;
	}

	RunningVelorin fVelorin;
	std::unique_ptr<ReachablePrograms> fPrograms;  // when the suite runs as root
	std::unique_ptr<Unprivileged> fUser;           // likewise
	std::string fMusic, fTrace, fConsole;
	pid_t fPid = -1;
	int fOutput = -1;
};

#define START_OR_FAIL(fill) ASSERT_TRUE(Start(fill)) << "the program could not be started"

}  // namespace

TEST_F(UnreadableHit, AFileItsUserMayNotReadIsListedAndItsOpenReported)
{
	fVelorin.Tracks().AddTrack(fMusic, "a.mp3", "Blues");
	std::string locked = fVelorin.Tracks().AddTrack(fMusic, "b.mp3", "Rock");
	ASSERT_EQ(chmod(locked.c_str(), 0), 0);
	START_OR_FAIL(false);
	ASSERT_TRUE(DrainUntilShown()) << Console();
	EXPECT_NE(Console().find("File: b.mp3\nfile_node.SetTo() "), std::string::npos) << Console();
	EXPECT_NE(Console().find("Permission denied"), std::string::npos) << Console();
	// Discovery goes on past it, and the file adds no genre.
	EXPECT_NE(Console().find("Genre added to genre-list: Blues\n"), std::string::npos) << Console();
	EXPECT_EQ(Console().find("Rock"), std::string::npos) << Console();
}

// Refused only after the keeper has caught the tree up and vouches for it: its row no longer
// speaks for the file's bytes, so the program's open is still made, and refused.
TEST_F(UnreadableHit, AFileRefusedOnceTheKeeperVouchesIsStillOpenedAndReported)
{
	fVelorin.Tracks().AddTrack(fMusic, "a.mp3", "Blues");
	std::string locked = fVelorin.Tracks().AddTrack(fMusic, "b.mp3", "Rock");
	START_OR_FAIL(false);
	ASSERT_TRUE(DrainUntilShown()) << Console();
	EXPECT_NE(Console().find("Genre added to genre-list: Rock\n"), std::string::npos) << Console();
	Stop();
	fConsole.clear();
	std::remove(fTrace.c_str());
	ASSERT_EQ(chmod(locked.c_str(), 0), 0);
	START_OR_FAIL(false);
	ASSERT_TRUE(DrainUntilShown()) << Console();
	EXPECT_NE(Console().find("File: b.mp3\nfile_node.SetTo() "), std::string::npos) << Console();
	EXPECT_EQ(Console().find("Rock"), std::string::npos) << Console();
}

// Tagged through the kit by its own user while that user may only write it: the keeper's look
// at the change is refused, so the row no longer speaks for the file's bytes, and the Live
// start's open is made, and refused.
TEST_F(UnreadableHit, AFileItsUserMayOnlyWriteIsOpenedAndReportedAfterAKitWrite)
{
	fVelorin.Tracks().AddTrack(fMusic, "a.mp3", "Blues");
	std::string locked = fVelorin.Tracks().AddFile(fMusic + "/b.mp3");
	START_OR_FAIL(false);
	ASSERT_TRUE(DrainUntilShown()) << Console();
	Stop();
	fConsole.clear();
	std::remove(fTrace.c_str());
	ASSERT_EQ(chmod(locked.c_str(), 0200), 0);
	std::vector<std::string> addattr = {Program(BEKIT_BIN_DIR "/addattr"), "Audio:Genre", "Rock",
		locked};
	if (fUser) {
		Unprivileged::Output tagged = fUser->Run(addattr, Environment());
		ASSERT_EQ(tagged.status, 0) << tagged.text;
	} else
		ASSERT_EQ(std::system(("'" + addattr[0] + "' Audio:Genre Rock '" + locked + "'").c_str()),
			0);
	START_OR_FAIL(false);
	ASSERT_TRUE(DrainUntilShown()) << Console();
	EXPECT_NE(Console().find("File: b.mp3\nfile_node.SetTo() "), std::string::npos) << Console();
	EXPECT_EQ(Console().find("Rock"), std::string::npos) << Console();
}

// The hit comes from the index while the file is refused; by the time the program opens it,
// it is readable but its attribute is gone. The program's first console line waits in a full
// pipe, which holds it between the query's answer and its own open.
TEST_F(UnreadableHit, AnAttributeGoneBeforeTheProgramReadsItIsReportedByGetAttrInfo)
{
	std::string locked = fVelorin.Tracks().AddTrack(fMusic, "b.mp3", "Rock");
	ASSERT_EQ(chmod(locked.c_str(), 0), 0);
	START_OR_FAIL(true);
	ASSERT_TRUE(WaitUntilBlockedInWrite()) << "the program never wrote its first line";
	ASSERT_EQ(chmod(locked.c_str(), 0644), 0);
	ASSERT_EQ(removexattr(locked.c_str(), "user.Audio:Genre"), 0);
	ASSERT_TRUE(DrainUntilShown()) << Console();
	EXPECT_EQ(Console().rfind("File: b.mp3\nGetAttrInfo() ", 0), 0u) << Console();
	EXPECT_EQ(Console().find("Genre:"), std::string::npos) << Console();
}

// Collecting for Play: the refused file is found and handed to the player with the other.
TEST_F(UnreadableHit, PlayCollectsAFileItsUserMayNotRead)
{
	fVelorin.Tracks().AddTrack(fMusic, "a.mp3", "Rock");
	std::string locked = fVelorin.Tracks().AddTrack(fMusic, "b.mp3", "Rock");
	ASSERT_EQ(chmod(locked.c_str(), 0), 0);
	START_OR_FAIL(false);
	ASSERT_TRUE(DrainUntilShown()) << Console();
	ASSERT_EQ(Hey("play"), 0);
	ASSERT_TRUE(DrainUntil("message->FindString(genre)")) << Console();
	EXPECT_NE(Console().find("Found ref: a.mp3\n"), std::string::npos) << Console();
	EXPECT_NE(Console().find("Found ref: b.mp3\n"), std::string::npos) << Console();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (fVelorin.PlayerStarts().empty() && std::chrono::steady_clock::now() < deadline)
		ReadSome(50);
	std::vector<std::vector<std::string>> starts = fVelorin.PlayerStarts();
	ASSERT_EQ(starts.size(), 1u) << Console();
	EXPECT_NE(std::find(starts[0].begin(), starts[0].end(), locked), starts[0].end())
		<< ::testing::PrintToString(starts[0]);
}
