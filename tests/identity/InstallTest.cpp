// `cmake --install` of the build tree into a temporary prefix: the programs, their desktop
// entries, the saved-query type and Velorin's icons, and the identity surviving a stripped
// install.
#include "ResourceArchive.h"

#include <TempHome.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "ProcessRunner.h"

namespace {

bool Exists(const std::string& path)
{
	return access(path.c_str(), F_OK) == 0;
}

// Waits up to ten seconds for a file to hold `text` (any text when empty).
bool WaitForFile(const std::string& path, const std::string& text = "")
{
	for (int i = 0; i < 500; i++) {
		std::string data = ReadWholeFile(path);
		if (!data.empty() && data.find(text) != std::string::npos)
			return true;
		usleep(20000);
	}
	return false;
}

}  // namespace

TEST(Install, PrefixHoldsProgramsEntriesTypeAndIcons)
{
	if (!Exists(std::string(BEKIT_BIN_DIR) + "/velorin"))
		GTEST_SKIP() << "velorin is not built";
	TempHome home;
	std::string prefix = home.Root() + "/prefix";
	std::string errors;
	ASSERT_EQ(RunToEnd({IDENTITY_CMAKE_COMMAND, "--install", IDENTITY_BUILD_DIR, "--prefix", prefix,
						   "--strip"},
				  nullptr, &errors, 120),
		0)
		<< errors;

	for (const char* program : {"velorin", "hey", "rc", "resdump"})
		EXPECT_EQ(access((prefix + "/bin/" + program).c_str(), X_OK), 0) << program;
	bekit::ResourceArchive archive;
	std::string error;
	ASSERT_EQ(archive.ReadFile((prefix + "/bin/velorin").c_str(), &error), B_OK) << error;
	EXPECT_EQ(archive.CountEntries(), 7);

	// The entries name their programs under the prefix, found before its bin/ is on the PATH.
	std::string entry = ReadWholeFile(prefix + "/share/applications/velorin.desktop");
	for (std::string line : {"TryExec=" + prefix + "/bin/velorin\n",
			 "Exec=" + prefix + "/bin/velorin\n", std::string("Icon=velorin\n"),
			 std::string("X-Bekit-Signature=application/x-Orvanta.Velorin\n")})
		EXPECT_NE(entry.find(line), std::string::npos) << line << entry;
	if (Exists(std::string(BEKIT_BIN_DIR) + "/bekit-query-viewer")) {
		EXPECT_EQ(access((prefix + "/bin/bekit-query-viewer").c_str(), X_OK), 0);
		std::string viewer =
			ReadWholeFile(prefix + "/share/applications/bekit-query-viewer.desktop");
		EXPECT_NE(viewer.find("MimeType=application/x-vnd.Be-query;"), std::string::npos) << viewer;
		EXPECT_NE(viewer.find("\nExec=" + prefix + "/bin/bekit-query-viewer %f\n"),
			std::string::npos)
			<< viewer;
	}

	// The index keeper and its optional systemd user unit, which runs the installed keeper.
	if (Exists(std::string(BEKIT_BIN_DIR) + "/bekit-indexd")) {
		EXPECT_EQ(access((prefix + "/bin/bekit-indexd").c_str(), X_OK), 0);
		std::string unit = ReadWholeFile(prefix + "/lib/systemd/user/bekit-indexd.service");
		EXPECT_NE(unit.find("ExecStart=" + prefix + "/bin/bekit-indexd\n"), std::string::npos)
			<< unit;
		EXPECT_NE(unit.find("ExecStop=" + prefix + "/bin/bekit-indexd --stop\n"),
			std::string::npos);
	}

	for (int size : {32, 16}) {
		std::string side = std::to_string(size);
		std::string png = ReadWholeFile(
			prefix + "/share/icons/hicolor/" + side + "x" + side + "/apps/velorin.png");
		ASSERT_GT(png.size(), 24u) << size;
		EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
		EXPECT_EQ(png.substr(12, 12),
			std::string("IHDR\0\0\0", 7) + char(size) + std::string("\0\0\0", 3) + char(size));
	}

	// Installed into a live prefix, the desktop's databases are rebuilt at once.
	ASSERT_TRUE(Exists(prefix + "/share/mime/packages/bekit-query.xml"));
	ASSERT_TRUE(Exists(prefix + "/share/mime/packages/velorin-playlists.xml"));
	if (Exists("/usr/bin/update-mime-database")) {
		std::string globs = ReadWholeFile(prefix + "/share/mime/globs2");
		for (const char* glob :
			{"application/x-vnd.Be-query:*.Query", "text/x-soundplay-playlist:SoundPlay playlist\n",
				"text/x-cl-amp-playlist:CL-Amp playlist [0-9]*"})
			EXPECT_NE(globs.find(glob), std::string::npos) << glob << "\n" << globs;
	}
	if (Exists("/usr/bin/update-desktop-database")) {
		std::string cache = ReadWholeFile(prefix + "/share/applications/mimeinfo.cache");
		EXPECT_NE(cache.find("application/x-vnd.Be-query=bekit-query-viewer.desktop;"),
			std::string::npos)
			<< cache;
	}
	if (Exists("/usr/bin/desktop-file-validate")) {
		std::string output;
		EXPECT_EQ(RunToEnd({"/usr/bin/desktop-file-validate",
							   prefix + "/share/applications/velorin.desktop"},
					  &output, &errors),
			0)
			<< output << errors;
	}

	// A man page per program and the completion under each program's name.
	for (const char* program : {"velorin", "tagwright", "query", "bekit-query-viewer"}) {
		EXPECT_TRUE(Exists(prefix + "/share/man/man1/" + program + ".1")) << program;
		EXPECT_NE(ReadWholeFile(prefix + "/share/bash-completion/completions/" + program)
					  .find("complete -F _bekit_complete"),
			std::string::npos)
			<< program;
	}
}

// What a GIO desktop (file managers, `gio open`, xdg-open) knows once the prefix is on its
// data path: playlists typed by their names, with the player bound to the type offered; the
// saved query's type with the viewer registered for it.
TEST(Install, DesktopKnowsTheInstalledTypes)
{
	if (!Exists("/usr/bin/gio") || !Exists("/usr/bin/update-mime-database"))
		GTEST_SKIP() << "no gio or update-mime-database";
	TempHome home;
	std::string prefix = home.Root() + "/prefix";
	std::string output, errors;
	ASSERT_EQ(
		RunToEnd({IDENTITY_CMAKE_COMMAND, "--install", IDENTITY_BUILD_DIR, "--prefix", prefix},
			nullptr, &errors, 120),
		0)
		<< errors;
	// Only the data path: the prefix's bin/ is not on the PATH, as after a first install into
	// ~/.local before the next login.
	setenv("XDG_DATA_DIRS", (prefix + "/share:/usr/share").c_str(), 1);
	// A player bound to the playlist types by the user's guide's entry for mpv, with a recorder
	// of its arguments in mpv's place.
	std::string player =
		home.WriteFile("bin/player", "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.args\"\n");
	chmod(player.c_str(), 0755);
	home.WriteFile("home/.local/share/applications/my-player.desktop",
		"[Desktop Entry]\nType=Application\nName=My Player\nExec=" + player
			+ " --force-window=yes --{ --demuxer=playlist %f --}\n"
			  "MimeType=text/x-soundplay-playlist;text/x-cl-amp-playlist;\n");
	if (Exists("/usr/bin/update-desktop-database")) {
		ASSERT_EQ(RunToEnd({"/usr/bin/update-desktop-database", home.Data() + "/applications"},
					  &output, &errors),
			0)
			<< errors;
	}

	auto typeOf = [&](const std::string& path) {
		EXPECT_EQ(RunToEnd({"/usr/bin/env", "LC_ALL=C", "/usr/bin/gio", "info", "-a",
							   "standard::content-type", path},
					  &output, &errors),
			0)
			<< errors;
		size_t at = output.find("standard::content-type: ");
		return at == std::string::npos ? output
									   : output.substr(at + 24, output.find('\n', at) - at - 24);
	};
	struct Case {
		const char* name;
		const char* type;
	} cases[] = {
		{"SoundPlay playlist", "text/x-soundplay-playlist"},
		{"SoundPlay playlist 12", "text/x-soundplay-playlist"},
		{"CL-Amp playlist", "text/x-cl-amp-playlist"},
		{"CL-Amp playlist 2", "text/x-cl-amp-playlist"},
		{"CL-Amp playlist notes", "text/plain"},
		// GIO types an empty file as text/plain before it looks at the name, so only a
		// non-empty copy of a saved query shows the name's type.
		{"Copy of Orvanta.Velorin.Query", "application/x-vnd.Be-query"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(typeOf(home.WriteFile(std::string("desktop/") + c.name, "/music/a.mp3\n")),
			c.type)
			<< c.name;

	for (const auto& [type, application] :
		{std::pair{"text/x-soundplay-playlist", "my-player.desktop"},
			{"text/x-cl-amp-playlist", "my-player.desktop"},
			{"application/x-vnd.Be-query", "bekit-query-viewer.desktop"}}) {
		// In the C locale, so the headings read as expected whatever the machine's language.
		ASSERT_EQ(
			RunToEnd({"/usr/bin/env", "LC_ALL=C", "/usr/bin/gio", "mime", type}, &output, &errors),
			0)
			<< errors;
		EXPECT_NE(output.find("Registered applications:\n\t" + std::string(application)),
			std::string::npos)
			<< type << "\n"
			<< output;
	}

	// The playlist reaches the player as mpv reads a plain list of paths, through GIO and
	// through xdg-open alike (which expands only field codes that stand alone).
	// Chosen as the types' default, as the guide says, since xdg-open takes the first entry
	// it finds for a type otherwise.
	ASSERT_EQ(RunToEnd({"/usr/bin/xdg-mime", "default", "my-player.desktop",
						   "text/x-soundplay-playlist", "text/x-cl-amp-playlist"},
				  &output, &errors),
		0)
		<< errors;
	// (mimetype, which xdg-open asks without a desktop environment, types only the first
	// playlist by its name: "SoundPlay playlist 2" is text/plain to it.)
	std::string playlist = home.WriteFile("desktop/SoundPlay playlist", "/music/a.mp3\n");
	for (const std::vector<std::string>& opener :
		std::vector<std::vector<std::string>>{{"/usr/bin/gio", "open"}, {"/usr/bin/xdg-open"}}) {
		std::filesystem::remove(player + ".args");
		std::vector<std::string> argv = {"/usr/bin/env", "-u", "XDG_CURRENT_DESKTOP",
			"DISPLAY=:59999"};
		argv.insert(argv.end(), opener.begin(), opener.end());
		argv.push_back(playlist);
		EXPECT_EQ(RunToEnd(argv, &output, &errors), 0) << opener[0] << ": " << output << errors;
		// gio open returns once the player is started, not when it has ended.
		EXPECT_TRUE(WaitForFile(player + ".args")) << opener[0];
		EXPECT_EQ(ReadWholeFile(player + ".args"),
			"--force-window=yes\n--{\n--demuxer=playlist\n" + playlist + "\n--}\n")
			<< opener[0];
	}

	// Opening a saved query runs the installed viewer, named by its entry alone: GIO types a
	// copy that holds data by its name, xdg-open (with mimetype, as no desktop environment
	// runs) the empty query itself. With a display that does not answer the viewer says so and
	// stops, which shows that it ran.
	struct Opener {
		std::vector<std::string> argv;
		std::string file;
	} openers[] = {
		{{"/usr/bin/gio", "open"}, home.WriteFile("desktop/Copy of Orvanta.Velorin.Query", "x")},
		{{"/usr/bin/xdg-open"}, home.WriteFile("desktop/Orvanta.Velorin.Query")},
	};
	for (Opener& o : openers) {
		// The viewer's standard error into a file: gio open returns before the viewer ends.
		std::string log = home.Root() + "/viewer-errors";
		std::filesystem::remove(log);
		std::vector<std::string> argv = {"/usr/bin/env", "-u", "WAYLAND_DISPLAY", "-u",
			"SDL_VIDEODRIVER", "-u", "XDG_CURRENT_DESKTOP", "DISPLAY=:59999",
			"VIEWER_ERRORS=" + log, "/bin/sh", "-c", "exec \"$@\" 2>\"$VIEWER_ERRORS\"", "sh"};
		argv.insert(argv.end(), o.argv.begin(), o.argv.end());
		argv.push_back(o.file);
		RunToEnd(argv, &output, &errors);
		EXPECT_TRUE(WaitForFile(log, "bekit-query-viewer: cannot open display"))
			<< o.argv[0] << ": " << output << errors << ReadWholeFile(log);
	}
}

// Staged for a package (DESTDIR), the files land below DESTDIR and the databases are left to
// the packager: nothing is built from the staged tree.
TEST(Install, UnderDestdirTheDatabasesAreLeftToThePackager)
{
	TempHome home;
	std::string stage = home.Root() + "/stage";
	setenv("DESTDIR", stage.c_str(), 1);
	std::string output, errors;
	int status =
		RunToEnd({IDENTITY_CMAKE_COMMAND, "--install", IDENTITY_BUILD_DIR, "--prefix", "/usr"},
			&output, &errors, 120);
	unsetenv("DESTDIR");
	ASSERT_EQ(status, 0) << errors;
	EXPECT_TRUE(Exists(stage + "/usr/share/mime/packages/velorin-playlists.xml"));
	EXPECT_TRUE(Exists(stage + "/usr/share/man/man1/velorin.1"));
	EXPECT_FALSE(Exists(stage + "/usr/share/mime/globs2"));
	EXPECT_FALSE(Exists(stage + "/usr/share/applications/mimeinfo.cache"));
	EXPECT_NE(output.find("left to the packager"), std::string::npos) << output;
}
