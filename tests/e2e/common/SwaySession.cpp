#include "SwaySession.h"

#include <OS.h>

#include <Unprivileged.h>

#include "XvfbSession.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Xwayland lets in local clients by their user name, so the session's user needs one: the
// system's "nobody", which owns nothing, else a uid no account has.
uid_t SessionUser()
{
	struct passwd* nobody = getpwnam("nobody");
	return nobody != nullptr && nobody->pw_uid != 0 ? nobody->pw_uid : Unprivileged::ThrowawayId();
}

std::string ReadAll(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

void GiveTree(const std::string& root, uid_t uid)
{
	std::error_code ignored;
	if (chown(root.c_str(), uid, uid) != 0)
		return;
	for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
		 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
		if (lchown(it->path().c_str(), uid, uid) != 0)
			continue;
	}
}

}  // namespace

SwaySession::SwaySession(const std::string& scratch, const std::string& home)
	: fScratch(scratch), fRuntime(scratch + "/run"), fThrowaway(Unprivileged::Needed())
{
	std::error_code ignored;
	std::filesystem::create_directories(fRuntime, ignored);
	chmod(fRuntime.c_str(), 0700);
	std::string displayFile = fRuntime + "/x-display";
	std::ofstream(scratch + "/sway.config")
		<< "output HEADLESS-1 resolution 1024x768\n"
		   "xwayland enable\n"
		   "exec sh -c 'env > "
		<< fRuntime << "/session-env; echo $DISPLAY > " << displayFile << "'\n";
	if (fThrowaway) {
		GiveTree(home, SessionUser());
		GiveTree(scratch, SessionUser());
	}
	ReserveTakenDisplays();
	if (!Start(fSway, "sway", {"-c", scratch + "/sway.config"},
			{"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
			scratch + "/sway"))
		return;
	WaitUntil(
		[&] {
			std::string text = ReadAll(displayFile);
			while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
				text.pop_back();
			fDisplay = text;
			return !fDisplay.empty() || !fSway.Running();
		},
		20000000);
}

SwaySession::~SwaySession()
{
	if (fSway.Pid() > 0 && fSway.Running()) {
		kill(fSway.Pid(), SIGTERM);
		if (fSway.Wait(5000000) < 0)
			fSway.Kill();
	}
	for (const std::string& lock : fReserved)
		unlink(lock.c_str());
}

// Xwayland's display is the first number without a lock file or a bound socket. An X server
// whose socket file lies in /tmp/.X11-unix without a lock file (one in another namespace
// that shares /tmp) would be taken for free, and clients would reach it rather than
// Xwayland: its number is held with a lock file of this process for the session's time.
void SwaySession::ReserveTakenDisplays()
{
	for (int n = 0; n < 64; n++) {
		std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
		std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
		struct stat st;
		if (lstat(socket.c_str(), &st) != 0 || lstat(lock.c_str(), &st) == 0)
			continue;
		int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
		if (fd < 0)
			continue;
		char pid[16];
		int length = std::snprintf(pid, sizeof pid, "%10d\n", int(getpid()));
		if (write(fd, pid, size_t(length)) == length)
			fReserved.push_back(lock);
		else
			unlink(lock.c_str());
		close(fd);
	}
}

std::vector<std::string> SwaySession::Env() const
{
	std::string wayland = "wayland-1";
	std::error_code ignored;
	for (const auto& entry : std::filesystem::directory_iterator(fRuntime, ignored)) {
		std::string name = entry.path().filename();
		if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
			wayland = name;
	}
	return {"XDG_RUNTIME_DIR=" + fRuntime, "WAYLAND_DISPLAY=" + wayland, "DISPLAY=" + fDisplay};
}

bool SwaySession::Start(ChildProcess& child, const std::string& program,
	const std::vector<std::string>& args, const std::vector<std::string>& env,
	const std::string& outputBase) const
{
	std::vector<std::string> all = {"XDG_RUNTIME_DIR=" + fRuntime};
	if (!fDisplay.empty())
		all = Env();
	all.insert(all.end(), env.begin(), env.end());
	if (!fThrowaway)
		return child.Start(program, args, all, outputBase);
	std::string id = std::to_string(SessionUser());
	std::string path = program;
	if (path.front() == '/' && !Unprivileged::Reaches(path)) {
		// With the keeper beside it, where a program looks for it.
		std::vector<std::string> programs = {path};
		std::string keeper = path.substr(0, path.rfind('/') + 1) + "bekit-indexd";
		if (keeper != path && access(keeper.c_str(), X_OK) == 0)
			programs.push_back(keeper);
		fPrograms.push_back(std::make_unique<ReachablePrograms>(programs));
		path = fPrograms.back()->Path(path);
	}
	std::vector<std::string> wrapped = {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--",
		path};
	wrapped.insert(wrapped.end(), args.begin(), args.end());
	return child.Start("setpriv", wrapped, all, outputBase);
}

std::string SwaySession::Message(const std::string& type)
{
	ChildProcess swaymsg;
	std::string base = fScratch + "/swaymsg" + std::to_string(fRuns++);
	std::string socket;
	for (const auto& entry : std::filesystem::directory_iterator(fRuntime)) {
		std::string name = entry.path().filename();
		if (name.rfind("sway-ipc.", 0) == 0)
			socket = entry.path();
	}
	if (socket.empty() || !Start(swaymsg, "swaymsg", {"-s", socket, "-t", type}, {}, base))
		return "";
	if (swaymsg.Wait(Scaled(10000000)) != 0)
		return "";
	return swaymsg.Stdout();
}
