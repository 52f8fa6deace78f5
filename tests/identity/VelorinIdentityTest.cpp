// The real velorin reached from other programs: 'quit' and 'abou' to the application and to
// its window, a second start under single launch. It runs on the headless display with the
// platform trace on.
#include <AppDefs.h>
#include <Message.h>
#include <TempHome.h>

#include "registry/AppRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ProcessRunner.h"

namespace {

const std::string kBin = BEKIT_BIN_DIR;
const char* const kSignature = "application/x-Orvanta.Velorin";

int Count(const std::string& text, const std::string& part)
{
	int count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}

class VelorinIdentity : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (access((kBin + "/velorin").c_str(), X_OK) != 0)
			GTEST_SKIP() << "velorin is not built";
		fTrace = fHome.Root() + "/trace.jsonl";
		setenv("BEKIT_TRACE", fTrace.c_str(), 1);
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		unsetenv("DISPLAY");
		unsetenv("WAYLAND_DISPLAY");
		// One volume with one rock track, so the window has a genre and opens no notice.
		std::string music = fHome.MakeDir("music");
		fHome.WriteFile("home/.config/bekit/volumes", music + "\n");
		std::string track = fHome.WriteFile("music/r.mp3", "x");
		std::string errors;
		ASSERT_EQ(RunToEnd({kBin + "/mkindex", "-d", music, "Audio:Genre"}, nullptr, &errors), 0)
			<< errors;
		ASSERT_EQ(RunToEnd({kBin + "/addattr", "Audio:Genre", "Rock", track}, nullptr, &errors), 0)
			<< errors;
	}

	std::string Trace() const { return ReadWholeFile(fTrace); }

	bool WaitForTrace(const std::string& part, int count = 1) const
	{
		for (int i = 0; i < 1000; i++) {
			if (Count(Trace(), part) >= count)
				return true;
			usleep(20000);
		}
		return false;
	}

	int Hey(const std::vector<std::string>& args) const
	{
		std::vector<std::string> argv = {kBin + "/hey"};
		argv.insert(argv.end(), args.begin(), args.end());
		return RunToEnd(argv, nullptr, nullptr);
	}

	TempHome fHome;
	std::string fTrace;
};

}  // namespace

TEST_F(VelorinIdentity, QuitFromAnotherProgramSavesClosesAndExitsZero)
{
	ProcessRunner velorin({kBin + "/velorin"}, fHome.Root() + "/velorin");
	ASSERT_TRUE(WaitForTrace("\"state\":\"shown\"")) << velorin.Errors();
	// 'quit' to the window is not its command: it is dumped to the console, nothing else.
	EXPECT_EQ(Hey({"--window", "0", kSignature, "quit"}), 0);
	usleep(300000);
	EXPECT_TRUE(velorin.Running());
	EXPECT_EQ(Count(Trace(), "\"state\":\"closed\""), 0) << Trace();

	// To the application it saves the settings, closes the window and ends the program.
	EXPECT_EQ(Hey({kSignature, "quit"}), 0);
	EXPECT_EQ(velorin.Wait(20), 0) << velorin.Errors();
	EXPECT_EQ(Count(Trace(), "\"state\":\"closed\""), 1) << Trace();
	EXPECT_NE(ReadWholeFile(fHome.Config() + "/Orvanta.Velorin").size(), 0u);
	EXPECT_EQ(velorin.Output(), "genre: Rock\nBMessage('quit') {\n}\n");
}

TEST_F(VelorinIdentity, AboutReachesTheWindowOnlyAndSecondStartHandsOver)
{
	ProcessRunner velorin({kBin + "/velorin"}, fHome.Root() + "/velorin");
	ASSERT_TRUE(WaitForTrace("\"state\":\"shown\"")) << velorin.Errors();

	// To the application 'abou' is an unknown code: ignored, no alert, no console line.
	EXPECT_EQ(Hey({kSignature, "abou"}), 0);
	// A second start finds Velorin running, hands over and ends without a window.
	ProcessRunner second({kBin + "/velorin"}, fHome.Root() + "/second");
	EXPECT_EQ(second.Wait(20), 0) << second.Errors();
	EXPECT_EQ(second.Output(), "");
	usleep(200000);
	EXPECT_EQ(Count(Trace(), "\"state\":\"shown\""), 1) << Trace();
	EXPECT_EQ(Trace().find("\"event\":\"alert\""), std::string::npos);

	// To window 0 it opens the About alert, the next window; Enter answers it.
	EXPECT_EQ(Hey({"--window", "0", kSignature, "abou"}), 0);
	BMessage key(B_KEY_DOWN);
	key.AddInt8("byte", 10);
	key.AddString("bytes", "\n");
	status_t sent = B_BAD_INDEX;
	for (int i = 0; i < 200 && sent == B_BAD_INDEX; i++) {
		usleep(20000);
		sent = bekit::AppRegistry::Send(kSignature, 1, key);
	}
	EXPECT_EQ(sent, B_OK);
	ASSERT_TRUE(WaitForTrace("\"event\":\"alert\"")) << Trace();
	EXPECT_NE(Trace().find("\"text\":\"Velorin v1.0"), std::string::npos) << Trace();
	EXPECT_NE(Trace().find("\"answer\":0"), std::string::npos) << Trace();

	EXPECT_EQ(Hey({kSignature, "quit"}), 0);
	EXPECT_EQ(velorin.Wait(20), 0) << velorin.Errors();
	EXPECT_EQ(velorin.Output(), "genre: Rock\n");
}

// Without a desktop, and without the headless display asked for by name, the programs with
// windows say so in one line and stop, rather than run unseen for ever.
TEST_F(VelorinIdentity, WithoutADisplayTheWindowedProgramsSaySoAndStop)
{
	struct Environment {
		const char* what;
		const char* display;  // nullptr: unset
		const char* driver;
	} environments[] = {
		{"nothing set", nullptr, nullptr},
		{"an empty DISPLAY", "", nullptr},
		{"a desktop driver named", nullptr, "x11"},
		{"a display that does not answer", ":59999", nullptr},
	};
	std::string query = fHome.WriteFile("home/saved.Query", "");
	const std::vector<std::vector<std::string>> programs = {{kBin + "/velorin"},
		{kBin + "/bekit-query-viewer", query}};
	for (const Environment& e : environments) {
		if (e.display != nullptr)
			setenv("DISPLAY", e.display, 1);
		else
			unsetenv("DISPLAY");
		if (e.driver != nullptr)
			setenv("SDL_VIDEODRIVER", e.driver, 1);
		else
			unsetenv("SDL_VIDEODRIVER");
		for (const std::vector<std::string>& argv : programs) {
			std::string output, errors;
			EXPECT_EQ(RunToEnd(argv, &output, &errors, 20), 1)
				<< argv[0] << ", " << e.what << ": " << errors;
			EXPECT_EQ(output, "") << argv[0] << ", " << e.what;
			EXPECT_EQ(Count(errors, "\n"), 1) << argv[0] << ", " << e.what << ": " << errors;
			EXPECT_NE(errors.find("display"), std::string::npos)
				<< argv[0] << ", " << e.what << ": " << errors;
		}
	}
	unsetenv("DISPLAY");
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	EXPECT_EQ(Trace().find("\"state\":\"shown\""), std::string::npos) << Trace();
}
