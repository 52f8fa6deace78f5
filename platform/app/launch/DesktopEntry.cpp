/*
 * Turns one desktop file into an entry, and that entry into an application GIO can launch. Load
 * checks the file, copies out the bekit keys and types, and leaves the parsed key file with the
 * entry, since CreateAppInfo reads it again at launch. Host programs go to GIO with that key file
 * unchanged. Kit applications get a patched copy whose Exec names the program FindKitProgram
 * located.
 */
#include "DesktopEntry.h"

#include <cstring>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "DesktopCatalog.h"

namespace bekit {

namespace {
const char* const kGroup = G_KEY_FILE_DESKTOP_GROUP;

// A missing key arrives as null and gives an empty string. Text of blanks only needs its own case,
// because substr from npos would throw.
std::string Trimmed(const char* text)
{
	std::string s = text ? text : "";
	size_t begin = s.find_first_not_of(" \t");
	size_t end = s.find_last_not_of(" \t");
	return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

// Matches a whole two-character token: "%f" does, "--file=%f" does not.
bool IsFieldCode(const char* token)
{
	return token[0] == '%' && token[1] != '\0' && token[2] == '\0';
}

// The kit program named `name`: beside the running executable, in its ../bin, then on $PATH.
std::string FindKitProgram(const char* name)
{
	if (name[0] == '/')
		return access(name, X_OK) == 0 ? name : "";
	// Only bare names are searched for; a relative path with a slash finds nothing.
	if (std::string(name).find('/') != std::string::npos)
		return "";
	std::string exeDir = DesktopCatalog::ExecutableDirectory();
	if (!exeDir.empty()) {
		for (const std::string& dir : {exeDir, exeDir + "/../bin"}) {
			std::string candidate = dir + "/" + name;
			if (access(candidate.c_str(), X_OK) == 0) {
				// Folds the ".." textually: /b/app/../bin/x becomes /b/bin/x.
				gchar* clean = g_canonicalize_filename(candidate.c_str(), nullptr);
				std::string result = clean;
				g_free(clean);
				return result;
			}
		}
	}
	gchar* found = g_find_program_in_path(name);
	std::string result = found ? found : "";
	g_free(found);
	return result;
}
}  // namespace

std::unique_ptr<DesktopEntry> DesktopEntry::Load(const std::string& path, const std::string& id,
	bool besideProgram)
{
	GKeyFile* keys = g_key_file_new();
	if (!g_key_file_load_from_file(keys, path.c_str(), G_KEY_FILE_NONE, nullptr)
		|| !g_key_file_has_group(keys, kGroup)) {
		g_key_file_unref(keys);
		return nullptr;
	}
	gchar* type = g_key_file_get_string(keys, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr);
	gchar* exec = g_key_file_get_string(keys, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
	// A missing Hidden key reads as false, so it does not exclude the entry.
	bool usable = type && g_strcmp0(type, G_KEY_FILE_DESKTOP_TYPE_APPLICATION) == 0 && exec && *exec
		&& !g_key_file_get_boolean(keys, kGroup, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
	g_free(type);
	g_free(exec);
	if (!usable) {
		g_key_file_unref(keys);
		return nullptr;
	}

	std::unique_ptr<DesktopEntry> entry(new DesktopEntry);
	entry->fPath = path;
	entry->fId = id;
	// From here the entry owns the key file and its destructor releases it.
	entry->fKeys = keys;
	entry->fBesideProgram = besideProgram;
	gchar* signature = g_key_file_get_string(keys, kGroup, "X-Bekit-Signature", nullptr);
	entry->fSignature = Trimmed(signature);
	g_free(signature);
	entry->fKitApp = g_key_file_get_boolean(keys, kGroup, "X-Bekit-Kit-App", nullptr);
	gchar** types = g_key_file_get_string_list(keys, kGroup, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE,
		nullptr, nullptr);
	for (gchar** t = types; t && *t; t++) {
		std::string one = Trimmed(*t);
		if (!one.empty())
			entry->fTypes.push_back(one);
	}
	g_strfreev(types);
	return entry;
}

DesktopEntry::~DesktopEntry()
{
	if (fKeys)
		g_key_file_unref(fKeys);
}

bool DesktopEntry::DeclaresType(const char* type) const
{
	if (!type || !*type)
		return false;
	const char* slash = std::strchr(type, '/');
	std::string major = slash ? std::string(type, slash) : std::string(type);
	for (const std::string& declared : fTypes) {
		if (g_ascii_strcasecmp(declared.c_str(), type) == 0)
			return true;
		if (declared.size() == major.size() + 2 && declared.compare(major.size(), 2, "/*") == 0
			&& g_ascii_strncasecmp(declared.c_str(), major.c_str(), major.size()) == 0)
			return true;
	}
	return false;
}

GDesktopAppInfo* DesktopEntry::CreateAppInfo() const
{
	if (!fKitApp)
		return g_desktop_app_info_new_from_keyfile(fKeys);

	// A kit application usually runs uninstalled from the build: point Exec at the program
	// found beside the running executable, leaving its arguments and field codes as they are.
	gchar* exec = g_key_file_get_string(fKeys, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
	gint argc = 0;
	gchar** argv = nullptr;
	// Splits by shell quoting rules without running a shell; unbalanced quotes make it fail.
	bool parsed = exec && g_shell_parse_argv(exec, &argc, &argv, nullptr) && argc > 0;
	g_free(exec);
	if (!parsed) {
		g_strfreev(argv);
		return nullptr;
	}
	std::string program = FindKitProgram(argv[0]);
	if (program.empty()) {
		g_strfreev(argv);
		return nullptr;
	}
	gchar* quoted = g_shell_quote(program.c_str());
	std::string line = quoted;
	g_free(quoted);
	for (gint i = 1; i < argc; i++) {
		line += ' ';
		// Field codes stay bare for GIO to expand, while other arguments are quoted again so that
		// one with spaces stays whole: player -q %f becomes '/b/bin/player' '-q' %f.
		if (IsFieldCode(argv[i])) {
			line += argv[i];
		} else {
			quoted = g_shell_quote(argv[i]);
			line += quoted;
			g_free(quoted);
		}
	}
	g_strfreev(argv);

	gsize length = 0;
	gchar* data = g_key_file_to_data(fKeys, &length, nullptr);
	// Patches a copy, so fKeys keeps the original Exec for later calls.
	GKeyFile* patched = g_key_file_new();
	GDesktopAppInfo* info = nullptr;
	if (data && g_key_file_load_from_data(patched, data, length, G_KEY_FILE_NONE, nullptr)) {
		g_key_file_set_string(patched, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, line.c_str());
		// GIO refuses an entry whose TryExec is not found, which could reject a program that was
		// located outside $PATH.
		g_key_file_remove_key(patched, kGroup, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, nullptr);
		info = g_desktop_app_info_new_from_keyfile(patched);
	}
	g_free(data);
	g_key_file_unref(patched);
	return info;
}

}  // namespace bekit
