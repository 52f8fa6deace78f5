// The demo library: scripts/demo builds a home whose files tagwright has tagged, so that
// queries find every genre it promises, and whose player bindings record their launches.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <Errors.h>
#include <Node.h>
#include <Query.h>
#include <Volume.h>
#include <fs_info.h>

#include "ScopedLocale.h"
#include "TempHome.h"

extern char** environ;

namespace {

// Runs argv with extra environment entries; answers the exit status, stdout in out.
int RunProgram(std::vector<std::string> argv, const std::vector<std::string>& extraEnv,
	const std::string& outPath, std::string& out)
{
	// The child inherits this process's environment, with the extra entries appended after it.
	// Both vectors of strings must be complete before the pointer arrays below are built, since
	// growing env later could leave envp dangling.
	std::vector<std::string> env;
	for (char** e = environ; *e; e++)
		env.emplace_back(*e);
	env.insert(env.end(), extraEnv.begin(), extraEnv.end());
	std::vector<char*> args, envp;
	for (std::string& a : argv)
		args.push_back(a.data());
	args.push_back(nullptr);
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Only stdout is redirected, so stderr still reaches the test's own log. Truncating lets
	// several runs share one outPath without an earlier, longer output showing through.
	posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
		0644);
	pid_t pid;
	// posix_spawn does not search PATH, so argv[0] has to be a usable path. It returns an error
	// number instead of setting errno.
	int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		return -1;
	int status = 0;
	waitpid(pid, &status, 0);
	out = ReadWholeFile(outPath);
	// A child ended by a signal gives -1, the same as one that could not be spawned, but here out
	// has been filled.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Demo, LibraryIsTaggedAndPlayersAreBound)
{
	// As on CI and minimal systems: no locale at all, so the encoders' default is ASCII.
	ScopedLocale noLocale({});
	TempHome scratch;
	std::string out;
	std::string script = std::string(BEKIT_SOURCE_DIR) + "/scripts/demo";
	ASSERT_EQ(RunProgram({script, std::string(BEKIT_BIN_DIR) + "/.."},
				  {"TMPDIR=" + scratch.Root(), "VELORIN_DEMO_NO_START=1"}, scratch.Root() + "/out",
				  out),
		0);
	// The script's first output line is taken as the demo directory; with no newline, find gives
	// npos and the whole output is used.
	std::string demo = out.substr(0, out.find('\n'));
	// rfind at position 0 is a prefix test: the demo must lie under the scratch directory passed
	// as TMPDIR.
	ASSERT_EQ(demo.rfind(scratch.Root(), 0), 0u) << demo;
	std::string home = demo + "/home";

	// Look at it as Velorin would: with the demo's home and volume table.
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
	BVolume volume(dev_for_path((home + "/Music").c_str()));
	ASSERT_TRUE(volume.KnowsQuery());
	BQuery query;
	ASSERT_EQ(query.SetVolume(&volume), B_OK);
	ASSERT_EQ(query.SetPredicate("('Audio:Genre'='*')"), B_OK);
	ASSERT_EQ(query.Fetch(), B_OK);
	std::set<std::string> genres;
	int files = 0;
	entry_ref ref;
	while (query.GetNextRef(&ref) == B_OK) {
		BNode node(query.bekit_LastPath());
		char value[256] = {};
		// Reading at most 255 bytes into the zeroed buffer keeps it terminated. More than one byte
		// is required, so a lone null does not pass as a genre.
		ASSERT_GT(node.ReadAttr("Audio:Genre", B_STRING_TYPE, 0, value, sizeof(value) - 1), 1);
		genres.insert(value);
		files++;
	}
	EXPECT_GE(files, 30);
	EXPECT_GE(genres.size(), 20u);
	// The set compares bytes, so "Rock" and "rock" must both be present as separate genres.
	for (const char* genre : {"Rock", "rock", "Drum & Bass", "Rock'n'Roll",
			 "M\xC3\xBAsica Popular Brasileira", "Chiptune", "Jazz", "Synthpop"})
		EXPECT_EQ(genres.count(genre), 1u) << genre;
	// With size 0, listxattr returns the length of the name list: 0 means no attributes, while a
	// missing file gives -1 and fails too.
	EXPECT_EQ(listxattr((home + "/Music/README.txt").c_str(), nullptr, 0), 0);
	EXPECT_NE(ReadWholeFile(home + "/.config/bekit/volumes").find(home + "\n"), std::string::npos);

	std::string recorder;
	for (const char* signature :
		{"application/x-vnd.ClaesL-CLAmp", "application/x-vnd.Be.MediaPlayer",
			"application/x-vnd.marcone-soundplay", "application/x-vnd.Be-SoundRecorder"}) {
		bool bound = false;
		for (const auto& entry :
			std::filesystem::directory_iterator(home + "/.local/share/applications")) {
			std::string text = ReadWholeFile(entry.path().string());
			// The newlines on both sides force a whole-line match, so a longer signature that
			// merely starts with this one does not count.
			bound = bound
				|| text.find(std::string("\nX-Bekit-Signature=") + signature + "\n")
					!= std::string::npos;
		}
		EXPECT_TRUE(bound) << signature;
	}
	std::string log = demo + "/log.txt";
	// The space in the first file name shows whether the recorder keeps each argument whole: a
	// split name would change both the count and the listed lines.
	ASSERT_EQ(RunProgram({demo + "/bin/record-player", "application/x-vnd.Be.MediaPlayer",
							 "/music/a b.mp3", "/music/c.ogg"},
				  {"VELORIN_DEMO_LOG=" + log}, scratch.Root() + "/out", out),
		0);
	std::string logged = ReadWholeFile(log);
	EXPECT_NE(logged.find("application/x-vnd.Be.MediaPlayer: 2 file(s)\n  /music/a b.mp3\n"
						  "  /music/c.ogg\n"),
		std::string::npos)
		<< logged;
}

}  // namespace
