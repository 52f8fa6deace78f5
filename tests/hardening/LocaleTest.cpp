// Non-ASCII file names and values through the real tools and the viewer's listing, with a
// UTF-8 locale, with C, and with no locale at all (as on CI and minimal systems): every run
// must give the same bytes, which are the UTF-8 ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "ProgramRun.h"
#include "ScopedLocale.h"
#include "TempHome.h"

namespace {

const std::string kGenre = "Música Popular Brasileira";
const std::string kTitle = "Saudade de Março";
const std::string kGreekGenre = "Ελληνικά";
const std::string kComment = "Ünïcödé ☃ 日本";

// Everything the tools and the viewer answer on a small library made under the current
// locale, the temporary root written as "~".
std::string Transcript()
{
	TempHome home;
	std::string music = home.MakeDir("Música");
	home.WriteFile("home/.config/bekit/volumes", music + "\n");
	std::string ogg = music + "/Água Fria.ogg";
	std::string mp3 = music + "/Σαββατόβραδο.mp3";
	AudioFixtures::MakeOgg(ogg, {"GENRE=" + kGenre, "TITLE=" + kTitle});
	// ID3v2.3 texts are UTF-16: TagLib's conversion is on the way too.
	AudioFixtures::WriteMp3(mp3, AudioFixtures::Id3v2(3, {{"TCON", {kGreekGenre}}}));
	std::string saved = home.WriteFile("home/Música.Query");

	const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
		{"tagwright", {"-r", music}},
		{"query", {"-d", music, "('Audio:Genre'='" + kGenre + "')"}},
		{"query", {"-d", music, "('Audio:Title'='Saudade de Mar*')"}},
		{"query", {"-d", music, "('Audio:Genre'='" + kGreekGenre + "')"}},
		{"catattr", {"Audio:Genre", ogg, mp3}},
		{"addattr", {"Comment", kComment, ogg}},
		{"catattr", {"Comment", ogg}},
		{"listattr", {mp3}},
		{"addattr", {"_trk/qrystr", "('Audio:Genre'='" + kGenre + "')", saved}},
		{"bekit-query-viewer", {"--list", saved}},
	};
	std::string text;
	for (const auto& [tool, args] : steps) {
		ProgramRun run = ProgramRun::Tool(tool, args, home.Root());
		text += "$ " + tool + " -> " + std::to_string(run.status) + "\n" + run.out + run.err;
	}
	for (size_t at; (at = text.find(home.Root())) != std::string::npos;)
		text.replace(at, home.Root().size(), "~");
	return text;
}

}  // namespace

TEST(Locale, ToolsAndTheViewerAnswerTheSameBytesWhateverTheLocale)
{
	std::string reference;
	for (const std::vector<std::string>& locale : ScopedLocale::Cases()) {
		ScopedLocale scope(locale);
		std::string text = Transcript();
		if (reference.empty()) {
			// The UTF-8 case, checked for the bytes themselves.
			reference = text;
			for (const std::string& part : {std::string("~/Música/Água Fria.ogg\n"), kGenre,
					 kGreekGenre, kComment, std::string("~/Música/Σαββατόβραδο.mp3\n")})
				EXPECT_NE(reference.find(part), std::string::npos) << part << " in\n" << reference;
			EXPECT_EQ(reference.find("#"), std::string::npos) << reference;
			EXPECT_EQ(reference.find(" -> 1"), std::string::npos) << reference;
			continue;
		}
		EXPECT_EQ(text, reference) << ScopedLocale::Name(locale);
	}
}
