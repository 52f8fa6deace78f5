#include "ProgramLauncher.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <Errors.h>

#include "ChildReaper.h"
#include "LaunchPlaylist.h"

extern char** environ;

namespace bekit {

namespace {
// Room left for what the exec'd program's loader and GIO's own variables need.
const size_t kArgumentMargin = 64 * 1024;

void CollectPid(GDesktopAppInfo*, GPid pid, gpointer data)
{
	static_cast<std::vector<pid_t>*>(data)->push_back(pid);
}

std::string UriFor(const std::string& path)
{
	gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
	std::string result = uri ? uri : "";
	g_free(uri);
	return result;
}
}  // namespace

std::string ProgramLauncher::ProgramOf(GDesktopAppInfo* info)
{
	// GIO's "executable" is the Exec text up to the first blank, quotes and all.
	std::string program;
	const char* line = g_app_info_get_commandline(G_APP_INFO(info));
	gint argc = 0;
	gchar** argv = nullptr;
	if (line && g_shell_parse_argv(line, &argc, &argv, nullptr) && argc > 0)
		program = argv[0];
	g_strfreev(argv);
	if (program.empty()) {
		const char* executable = g_app_info_get_executable(G_APP_INFO(info));
		program = executable ? executable : "";
	}
	return program;
}

size_t ProgramLauncher::ArgumentSpace()
{
	long max = sysconf(_SC_ARG_MAX);
	size_t limit = max > 0 ? static_cast<size_t>(max) : 128 * 1024;
	size_t used = 0;
	for (char** e = environ; e && *e; e++)
		used += strlen(*e) + 1 + sizeof(char*);
	used += kArgumentMargin;
	return limit > used ? limit - used : 0;
}

namespace {

std::atomic<ProgramLauncher::StartupIdSource> sStartupIdSource{nullptr};

}  // namespace

void ProgramLauncher::SetStartupIdSource(StartupIdSource source)
{
	sStartupIdSource.store(source);
}

status_t ProgramLauncher::Launch(GDesktopAppInfo* info, const std::vector<std::string>& files,
	Outcome* outcome)
{
	outcome->program = ProgramOf(info);

	std::vector<std::string> uris;
	uris.reserve(files.size());
	const char* commandLine = g_app_info_get_commandline(G_APP_INFO(info));
	size_t needed = (commandLine ? strlen(commandLine) : 0) + 1;
	size_t space = ArgumentSpace();
	outcome->handedOver.clear();
	for (const std::string& path : files) {
		std::string uri = UriFor(path);
		if (uri.empty()) {
			fprintf(stderr, "bekit: cannot hand over a file with this name: %s\n", path.c_str());
			continue;
		}
		// Whether the entry takes paths or URIs, neither is longer than the URI.
		needed += std::max(path.size(), uri.size()) + 1 + sizeof(char*);
		uris.push_back(std::move(uri));
		outcome->handedOver.push_back(path);
	}
	if (needed > space) {
		std::string playlist;
		status_t status = LaunchPlaylist::Write(outcome->handedOver, &playlist);
		if (status != B_OK) {
			fprintf(stderr, "bekit: cannot write the launch playlist: %s\n",
				bekit_status_description(status));
			return status;
		}
		outcome->playlist = true;
		outcome->handedOver = {playlist};
		uris = {UriFor(playlist)};
	}

	GList* list = nullptr;
	for (auto it = uris.rbegin(); it != uris.rend(); ++it)
		list = g_list_prepend(list, const_cast<char*>(it->c_str()));

	// The child reads nothing of ours and writes its output to our stderr, never into the
	// caller's standard output. GLib closes every other descriptor in the child.
	// A copy above 2 is passed: GLib loses a source descriptor that is itself one of 0-2.
	int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int err = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
	GAppLaunchContext* context = nullptr;
	if (StartupIdSource source = sStartupIdSource.load()) {
		std::string id = source();
		if (!id.empty()) {
			context = g_app_launch_context_new();
			g_app_launch_context_setenv(context, "DESKTOP_STARTUP_ID", id.c_str());
		}
	}
	std::vector<pid_t> pids;
	GError* error = nullptr;
	gboolean ok = g_desktop_app_info_launch_uris_as_manager_with_fds(info, list, context,
		static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
		CollectPid, &pids, in, err, err, &error);
	g_list_free(list);
	if (context != nullptr)
		g_object_unref(context);
	if (in >= 0)
		close(in);
	if (err >= 0)
		close(err);

	for (pid_t pid : pids)
		ChildReaper::Default().Watch(pid, outcome->program);
	if (!pids.empty())
		outcome->firstPid = pids.front();
	if (!ok) {
		fprintf(stderr, "bekit: cannot start %s: %s\n", outcome->program.c_str(),
			error ? error->message : "unknown error");
		bool spawnError = error && error->domain == G_SPAWN_ERROR;
		g_clear_error(&error);
		return spawnError ? B_LAUNCH_FAILED_EXECUTABLE : B_LAUNCH_FAILED;
	}
	return B_OK;
}

}  // namespace bekit
