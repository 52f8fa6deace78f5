#include "Roster.h"

#include <cstdio>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <EntryRef.h>
#include <Message.h>

#include "launch/DesktopCatalog.h"
#include "launch/LaunchFile.h"
#include "launch/ProgramLauncher.h"
#include "PlatformTrace.h"
#include "registry/AppRegistry.h"

using bekit::DesktopCatalog;
using bekit::LaunchFile;
using bekit::ProgramLauncher;

namespace {

const BRoster gRoster;

// The host paths of the message's "refs", in order; refs that no longer resolve are left out.
std::vector<std::string> FilesOf(const BMessage* message)
{
	std::vector<std::string> files;
	if (!message)
		return files;
	entry_ref ref;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
		std::string path;
		if (LaunchFile::PathOf(ref, &path))
			files.push_back(path);
		else
			fprintf(stderr, "bekit: launch: a file to hand over is gone: %s\n",
				ref.name ? ref.name : "");
	}
	return files;
}

// The application that opens files of `type`, first found of:
//   1. an entry of the XDG data directories declaring it that knows bekit (kit application or
//      signature binding);
//   2. the desktop's default for the type (mimeapps.list, then what GIO's mimeinfo.cache
//      files name: entries of a directory without that cache are not seen by GIO);
//   3. any other entry of the XDG data directories declaring it, in directory order;
//   4. an entry beside the running program declaring it (the build tree's viewer).
// `kitSignature` receives the signature when the choice is a kit application.
GDesktopAppInfo* PreferredForType(const std::string& type, std::string* kitSignature = nullptr)
{
	if (type.empty())
		return nullptr;
	auto entries = DesktopCatalog::FindByType(type.c_str());
	auto first = [&](auto&& wanted) -> GDesktopAppInfo* {
		for (auto& entry : entries) {
			if (!entry || !wanted(*entry))
				continue;
			GDesktopAppInfo* info = entry->CreateAppInfo();
			if (info && kitSignature && entry->IsKitApp())
				*kitSignature = entry->Signature();
			entry.reset();
			if (info)
				return info;
		}
		return nullptr;
	};
	if (GDesktopAppInfo* info = first(
			[](const bekit::DesktopEntry& e) { return e.KnowsBekit() && !e.IsBesideProgram(); }))
		return info;
	if (GAppInfo* fallback = g_app_info_get_default_for_type(type.c_str(), FALSE)) {
		if (G_IS_DESKTOP_APP_INFO(fallback))
			return G_DESKTOP_APP_INFO(fallback);
		g_object_unref(fallback);
	}
	if (GDesktopAppInfo* info =
			first([](const bekit::DesktopEntry& e) { return !e.IsBesideProgram(); }))
		return info;
	return first([](const bekit::DesktopEntry&) { return true; });
}

std::string JsonProgram(const ProgramLauncher::Outcome& outcome)
{
	return outcome.program.empty() ? "null" : bekit::JsonString(outcome.program);
}

// Who got the launch: the running application through its registry socket, or a program
// started for it.
enum class LaunchedTo { kRunningApplication, kStartedProgram };

void TraceLaunch(const char* signature, const ProgramLauncher::Outcome& outcome,
	const std::vector<std::string>& shown, size_t fileCount, LaunchedTo to, status_t status)
{
	if (!bekit::TraceEnabled())
		return;
	std::string line = "{\"event\":\"launch\",\"signature\":" + bekit::JsonString(signature)
		+ ",\"program\":" + JsonProgram(outcome) + ",\"files\":[";
	for (size_t i = 0; i < shown.size(); i++) {
		if (i)
			line += ',';
		line += bekit::JsonString(shown[i]);
	}
	line += "]";
	if (outcome.playlist)
		line += ",\"playlist\":true,\"count\":" + std::to_string(fileCount);
	if (to == LaunchedTo::kRunningApplication)
		line += ",\"running\":true";
	line += ",\"status\":" + std::to_string(status) + "}";
	bekit::TraceEvent(line);
}

// Already running: a kit application that runs with this signature receives the launch (and
// `message`) through the per-user application registry instead of a second process.
// False when none runs.
bool HandedToRunning(const char* signature, const BMessage* message,
	const std::vector<std::string>& files, team_id* team, status_t* status)
{
	// Asked first: a message with many refs is not flattened for nobody.
	if (!bekit::AppRegistry::IsRunning(signature))
		return false;
	status_t result = bekit::AppRegistry::Launch(signature, message);
	if (result == B_BAD_PORT_ID)
		return false;
	if (team)
		*team = -1;
	*status = result;
	TraceLaunch(signature, ProgramLauncher::Outcome(), files, files.size(),
		LaunchedTo::kRunningApplication, result);
	return true;
}

status_t LaunchFiles(const char* signature, const BMessage* message,
	const std::vector<std::string>& files, team_id* team)
{
	if (!signature || !*signature)
		return B_BAD_VALUE;

	status_t status = B_OK;
	if (HandedToRunning(signature, message, files, team, &status))
		return status;

	GDesktopAppInfo* info = nullptr;
	for (auto& entry : DesktopCatalog::FindBySignature(signature)) {
		if ((info = entry->CreateAppInfo()))
			break;
	}
	if (!info && !files.empty())
		info = PreferredForType(LaunchFile::TypeOf(files.front()));

	ProgramLauncher::Outcome outcome;
	status = B_LAUNCH_FAILED_APP_NOT_FOUND;
	if (info) {
		status = ProgramLauncher::Launch(info, files, &outcome);
		g_object_unref(info);
	}
	if (team)
		*team = status == B_OK ? outcome.firstPid : -1;
	TraceLaunch(signature, outcome, info ? outcome.handedOver : files, files.size(),
		LaunchedTo::kStartedProgram, status);
	return status;
}

}  // namespace

const BRoster* be_roster = &gRoster;

status_t BRoster::Launch(const char* signature, BMessage* message, team_id* team) const
{
	return LaunchFiles(signature, message, FilesOf(message), team);
}

status_t BRoster::Launch(const char* signature, int argc, const char* const* args,
	team_id* team) const
{
	// A running application gets them as B_ARGV_RECEIVED, argv[0] naming the application.
	BMessage argv(B_ARGV_RECEIVED);
	argv.AddString("argv", signature ? signature : "");
	std::vector<std::string> files;
	for (int i = 0; i < argc && args; i++) {
		if (args[i] && *args[i]) {
			files.push_back(LaunchFile::Absolute(args[i]));
			argv.AddString("argv", args[i]);
		}
	}
	argv.AddInt32("argc", static_cast<int32>(files.size() + 1));
	return LaunchFiles(signature, &argv, files, team);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage* message, team_id* team) const
{
	if (team)
		*team = -1;
	if (!ref)
		return B_BAD_VALUE;
	std::string path;
	std::string type;
	ProgramLauncher::Outcome outcome;
	bool running = false;
	status_t status = B_ENTRY_NOT_FOUND;
	if (LaunchFile::PathOf(*ref, &path)) {
		type = LaunchFile::TypeOf(path);
		status = B_LAUNCH_FAILED_NO_PREFERRED_APP;
		std::string kitSignature;
		if (GDesktopAppInfo* info = PreferredForType(type, &kitSignature)) {
			std::vector<std::string> files = {path};
			for (const std::string& more : FilesOf(message)) {
				if (more != path)
					files.push_back(more);
			}
			// A running kit application opens the file in the process it already has.
			BMessage refs(B_REFS_RECEIVED);
			refs.AddRef("refs", ref);
			entry_ref more;
			for (int32 i = 0; message && message->FindRef("refs", i, &more) == B_OK; i++)
				refs.AddRef("refs", &more);
			status_t handed =
				kitSignature.empty() || !bekit::AppRegistry::IsRunning(kitSignature.c_str())
				? B_BAD_PORT_ID
				: bekit::AppRegistry::Launch(kitSignature.c_str(), &refs);
			if (handed != B_BAD_PORT_ID) {
				status = handed;
				running = true;
			} else
				status = ProgramLauncher::Launch(info, files, &outcome);
			g_object_unref(info);
		}
	} else {
		path = std::string(ref->bekit_directory_path()) + "/" + (ref->name ? ref->name : "");
	}
	if (team && status == B_OK)
		*team = outcome.firstPid;

	if (bekit::TraceEnabled()) {
		bekit::TraceEvent("{\"event\":\"launch\",\"file\":" + bekit::JsonString(path)
			+ ",\"type\":" + bekit::JsonString(type) + ",\"program\":" + JsonProgram(outcome)
			+ (running ? ",\"running\":true" : "") + ",\"status\":" + std::to_string(status) + "}");
	}
	return status;
}

status_t BRoster::FindApp(const char* signature, entry_ref* app) const
{
	if (!signature || !*signature || !app)
		return B_BAD_VALUE;
	for (auto& desktop : DesktopCatalog::FindBySignature(signature)) {
		GDesktopAppInfo* info = desktop->CreateAppInfo();
		if (!info)
			continue;
		std::string executable = ProgramLauncher::ProgramOf(info);
		gchar* found = executable.empty() ? nullptr : g_find_program_in_path(executable.c_str());
		g_object_unref(info);
		if (!found)
			continue;
		BEntry entry(found);
		g_free(found);
		if (entry.GetRef(app) == B_OK)
			return B_OK;
	}
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}
