// The programs as a user meets them on the command line: --help and --version answered on
// standard output from the same manual source as the man page, and bash completing options,
// option values and attribute names.
#include <TempHome.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ProcessRunner.h"

namespace {

struct Manual {
	std::string name;
	std::vector<std::string> flags;
};

// Every manual source in the tree, with the flags of its options.
std::vector<Manual> Manuals()
{
	std::vector<Manual> manuals;
	for (const char* top : {"/tools", "/app"}) {
		for (const auto& entry :
			std::filesystem::recursive_directory_iterator(std::string(BEKIT_SOURCE_DIR) + top)) {
			if (entry.path().extension() != ".manual")
				continue;
			Manual manual{entry.path().stem().string(), {}};
			std::ifstream in(entry.path());
			for (std::string line; std::getline(in, line);) {
				if (line == "description")
					break;
				if (line.rfind("option ", 0) == 0)
					manual.flags.push_back(line.substr(7, line.find_first_of(" |", 7) - 7));
			}
			manuals.push_back(manual);
		}
	}
	return manuals;
}

std::string Bin(const std::string& name)
{
	return std::string(BEKIT_BIN_DIR) + "/" + name;
}

}  // namespace

TEST(Manual, EveryProgramAnswersHelpAndVersionAndHasItsManPage)
{
	TempHome home;
	unsetenv("DISPLAY");  // velorin must answer without trying to open its window
	std::vector<Manual> manuals = Manuals();
	ASSERT_GE(manuals.size(), 14u);
	bool groff = access("/usr/bin/groff", X_OK) == 0;
	for (const Manual& manual : manuals) {
		SCOPED_TRACE(manual.name);
		if (access(Bin(manual.name).c_str(), X_OK) != 0)
			continue;  // not built in this configuration
		std::string output, errors;
		ASSERT_EQ(RunToEnd({Bin(manual.name), "--help"}, &output, &errors), 0) << errors;
		EXPECT_EQ(output.rfind("usage: " + manual.name, 0), 0u) << output;
		EXPECT_EQ(errors, "");
		for (const std::string& flag : manual.flags)
			EXPECT_NE(output.find("\n  " + flag + " "), std::string::npos) << flag << "\n"
																		   << output;
		EXPECT_NE(output.find("\n  --version "), std::string::npos) << output;

		ASSERT_EQ(RunToEnd({Bin(manual.name), "--version"}, &output, &errors), 0) << errors;
		EXPECT_EQ(output, manual.name + " (bekit) 1.0.0\n");

		std::string page = std::string(BEKIT_BUILD_DIR) + "/share/man/man1/" + manual.name + ".1";
		std::string text = ReadWholeFile(page);
		ASSERT_NE(text.find(".SH SYNOPSIS\n"), std::string::npos) << page;
		for (std::string flag : manual.flags) {
			for (size_t at = 0; (at = flag.find('-', at)) != std::string::npos; at += 2)
				flag.insert(at, "\\");
			EXPECT_NE(text.find(flag), std::string::npos) << flag;
		}
		if (groff) {
			// -ww: every warning; a clean page renders without a word on standard error.
			EXPECT_EQ(
				RunToEnd({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", page}, &output, &errors),
				0);
			EXPECT_EQ(errors, "") << page;
		}
	}
}

TEST(Manual, HelpIsAnsweredWhereverItStandsBeforeDoubleDash)
{
	TempHome home;
	struct Case {
		std::vector<std::string> argv;
		bool help;
	} cases[] = {
		{{Bin("tagwright"), "-r", "--help"}, true},
		{{Bin("mkindex"), "-d", "/", "--help"}, true},
		{{Bin("query"), "--", "--help"}, false},  // a predicate, however odd
		{{Bin("tagwright"), "--bogus"}, false},
	};
	for (const Case& c : cases) {
		std::string output, errors;
		int status = RunToEnd(c.argv, &output, &errors);
		SCOPED_TRACE(c.argv[1] + " " + c.argv.back());
		EXPECT_EQ(status == 0 && output.rfind("usage: ", 0) == 0, c.help)
			<< status << output << errors;
	}
}

TEST(Manual, BashCompletesOptionsValuesFilesAndAttributeNames)
{
	if (access("/bin/bash", X_OK) != 0)
		GTEST_SKIP() << "no bash";
	TempHome home;
	std::string file = home.WriteFile("music/song.mp3", "x");
	std::string output, errors;
	ASSERT_EQ(RunToEnd({Bin("mkindex"), "Audio:Genre"}, &output, &errors), 0) << errors;
	ASSERT_EQ(RunToEnd({Bin("addattr"), "Note:Mood", "calm", file}, &output, &errors), 0) << errors;

	// Each case: the words of the command line as bash splits them (at a colon too, by
	// default), the word the cursor is on, and the candidates.
	struct Case {
		std::vector<std::string> words;
		size_t cursor;
		std::string expected;
	} cases[] = {
		{{"mkindex", "-t", "i"}, 2, "int32 int64"},
		{{"addattr", "-t", "b"}, 2, "bool"},
		{{"tagwright", "--v"}, 1, "--version"},
		{{"query", "-"}, 1, "-d -a -0 --live --help --version"},
		{{"mkindex", "Audio", ":", "Ge"}, 3, "Genre"},
		{{"catattr", "Note", ":", "M", file}, 3, "Mood"},
		{{"listattr", home.Root() + "/music/so"}, 1, file},
		{{"lsindex", "-d", home.Root() + "/mu"}, 2, home.Root() + "/music"},
		{{"hey", "--window", "1", ""}, 3, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.words[0] + " " + c.words[c.cursor]);
		std::string program = "source '" + std::string(BEKIT_BUILD_DIR)
			+ "/share/bash-completion/completions/bekit'\n"
			  "PATH='"
			+ BEKIT_BIN_DIR + "':$PATH\nCOMP_WORDS=(";
		for (const std::string& word : c.words)
			program += "'" + word + "' ";
		program += ")\nCOMP_CWORD=" + std::to_string(c.cursor)
			+ "\n_bekit_complete\necho \"${COMPREPLY[*]}\"\n";
		ASSERT_EQ(RunToEnd({"/bin/bash", "-c", program}, &output, &errors), 0) << errors;
		EXPECT_EQ(output, c.expected + "\n") << errors;
	}
}
