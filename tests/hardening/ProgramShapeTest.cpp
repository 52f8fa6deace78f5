// The real velorin binary (headless display) on genre values and file names of awkward
// shapes: the live discovery lists them, every box ticked, and Play, Playlist and Query sent
// to its window from outside carry exactly their files; it ends with status 0. Alike with a
// UTF-8 locale, with C and with none at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <File.h>
#include <Message.h>
#include <Node.h>
#include <Path.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "Library.h"
#include "ScopedLocale.h"
#include "TempHome.h"
#include "VelorinProcess.h"

using Strings = std::vector<std::string>;

namespace {

bool WaitUntil(const std::function<bool()>& done)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!done()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

std::string Attribute(const std::string& path, const std::string& name)
{
	std::string value(65536, '\0');
	ssize_t size = getxattr(path.c_str(), ("user." + name).c_str(), value.data(), value.size());
	return size < 0 ? std::string() : value.substr(0, size_t(size));
}

Strings Sorted(Strings values)
{
	std::sort(values.begin(), values.end());
	return values;
}

Strings RunPredicate(const std::string& predicate)
{
	Strings paths;
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		query.SetVolume(&volume);
		query.SetPredicate(predicate.c_str());
		EXPECT_EQ(B_OK, query.Fetch()) << predicate;
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK)
			paths.push_back(BPath(&ref).Path());
	}
	return paths;
}

}  // namespace

class ProgramShape : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ProgramShape, TheRealProgramCarriesAwkwardGenresAndNamesThroughEveryAction)
{
	alarm(120);  // watchdog: a hang ends the binary instead of CI
	ScopedLocale locale(GetParam());
	TempHome home;
	Library library(home);
	std::string volume = library.AddVolume("music");
	std::string records = home.MakeDir("records");
	setenv("VELORIN_PLAYER_DIR", records.c_str(), 1);
	home.WriteFile("home/.local/share/applications/soundplay.desktop",
		"[Desktop Entry]\nType=Application\nName=SoundPlay\nExec=" TEST_PLAYER " %F\n"
		"X-Bekit-Signature=application/x-vnd.marcone-soundplay\n");
	home.WriteFile("home/.local/share/applications/queries.desktop",
		"[Desktop Entry]\nType=Application\nName=Queries\nExec=/bin/true %f\n"
		"MimeType=application/x-vnd.Be-query;\n");

	// Nine genres, so Query runs without its warning; every one a trap for a term whose
	// escaping is wrong ("*" would collect every file, "back\slash" none).
	const struct {
		std::string genre;
		std::string name;
	} kTracks[] = {
		{"Two\nLines", "it's \"quoted\".mp3"},
		{std::string("\xff\xfe(Noise\x80", 8), std::string("bad\xff\xfe.mp3")},
		{"Rock'n'Roll", "  two  spaces .mp3"},
		{"*", "two\nlines.mp3"},
		{"back\\slash", std::string(251, 'n') + ".mp3"},
		{"Bell\a\x1b[0m", "control\x01.mp3"},
		{std::string(2000, 'g'), "long.mp3"},
		{"[ab]?", "--help.mp3"},
		{"Música Popular Brasileira", "Água Fria ☃.mp3"},
	};
	Strings paths;
	for (const auto& t : kTracks)
		paths.push_back(library.AddTrack(volume, t.name, t.genre));
	// One stored without its terminating zero byte, as another program may write it.
	std::string bare = library.AddTrack(volume, "bare.mp3", "Música Popular Brasileira", false);
	paths.push_back(bare);

	BMessage settings;
	settings.AddBool("live", true);
	settings.AddBool("ticked", true);
	settings.AddInt8("player", 2);
	{
		BFile file((home.Config() + "/Orvanta.Velorin").c_str(),
			B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(B_OK, settings.Flatten(&file));
	}

	VelorinProcess velorin(home.Root());
	ASSERT_TRUE(velorin.WaitForTrace("\"state\":\"shown\"")) << velorin.TraceText();
	std::string console = velorin.Console();
	for (const auto& t : kTracks) {
		EXPECT_NE(std::string::npos, console.find("Genre added to genre-list: " + t.genre + "\n"))
			<< t.genre;
		EXPECT_NE(std::string::npos, console.find("genre: " + t.genre + "\n")) << t.genre;
	}

	// Play: each file once, its path byte for byte.
	ASSERT_EQ(0, velorin.Hey("play", 0));
	std::string args;
	ASSERT_TRUE(WaitUntil([&] {
		for (const auto& entry : std::filesystem::directory_iterator(records)) {
			if (entry.path().extension() == ".args") {
				args = ReadWholeFile(entry.path().string());
				return true;
			}
		}
		return false;
	})) << velorin.Console();
	Strings played;
	size_t start = 0;
	for (size_t nul; (nul = args.find('\0', start)) != std::string::npos; start = nul + 1)
		played.push_back(args.substr(start, nul - start));
	EXPECT_EQ(Sorted(paths), Sorted(played));

	// Playlist: every path on its line, but the one with a line feed in its name.
	ASSERT_EQ(0, velorin.Hey("list", 0));
	std::string playlist = home.Desktop() + "/SoundPlay playlist";
	ASSERT_TRUE(WaitUntil([&] { return !Attribute(playlist, "BEOS:TYPE").empty(); }));
	Strings lines;
	std::string data = ReadWholeFile(playlist);
	start = 0;
	for (size_t lf; (lf = data.find('\n', start)) != std::string::npos; start = lf + 1)
		lines.push_back(data.substr(start, lf - start));
	EXPECT_EQ(data.size(), start);
	Strings expected;
	for (const std::string& path : paths) {
		if (path.find('\n') == std::string::npos)
			expected.push_back(path);
	}
	EXPECT_EQ(Sorted(expected), Sorted(lines));

	// Query: the saved predicate finds every file again.
	ASSERT_EQ(0, velorin.Hey("quer", 0));
	std::string saved = home.Config() + "/Orvanta.Velorin.Query";
	ASSERT_TRUE(WaitUntil([&] {
		return velorin.TraceText().find("\"event\":\"launch\",\"file\":") != std::string::npos;
	})) << velorin.Console();
	std::string predicate = Attribute(saved, "_trk/qrystr");
	ASSERT_FALSE(predicate.empty());
	predicate.pop_back();
	EXPECT_EQ(Sorted(paths), Sorted(RunPredicate(predicate)));

	EXPECT_EQ(0, velorin.Hey("quit"));
	EXPECT_EQ(0, velorin.Wait());
	unsetenv("VELORIN_PLAYER_DIR");
	alarm(0);
}

INSTANTIATE_TEST_SUITE_P(Locales, ProgramShape, ::testing::ValuesIn(ScopedLocale::Cases()),
	[](const ::testing::TestParamInfo<std::vector<std::string>>& test) {
		std::string name;
		for (char c : ScopedLocale::Name(test.param))
			name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
		return name;
	});
