// What a screen reader meets: Velorin and the query viewer on a real X server, each read
// through AT-SPI with pyatspi under a private session bus with its own accessibility bus
// (dbus-run-session starts the bus, the bus starts at-spi-bus-launcher). The script
// (accessibility_tree.py) checks roles, names, states and actions, and a focus event as
// the keyboard moves the focus. Without the desktop's switch on, nothing is exposed.
#include <ChildProcess.h>
#include <XvfbSession.h>

#include <TempHome.h>

#include <gtest/gtest.h>

#include <Node.h>

#include <string>
#include <vector>

#include "Library.h"

namespace {

const char kQueryType[] = "application/x-vnd.Be-query";

class AccessibilityE2e : public ::testing::Test {
protected:
	TempHome home;
	Library library{home};
};

}  // namespace

TEST_F(AccessibilityE2e, BothWindowsReadAsAScreenReaderReadsThem)
{
	std::string one = library.AddVolume("one");
	const std::vector<std::string> genres = {"Blues", "Jazz", "Rock"};
	for (const std::string& genre : genres)
		library.AddTrack(one, genre + ".mp3", genre);
	library.AddTrack(one, "a.mp3", "Punk");
	library.AddTrack(one, "b.mp3", "Punk");
	std::string query = home.WriteFile("home/config/Punk.Query");
	{
		BNode node(query.c_str());
		const char predicate[] = "('Audio:Genre'='Punk')";
		ASSERT_EQ(ssize_t(sizeof kQueryType),
			node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, kQueryType, sizeof kQueryType));
		ASSERT_EQ(ssize_t(sizeof predicate),
			node.WriteAttr("_trk/qrystr", B_STRING_TYPE, 0, predicate, sizeof predicate));
	}
	XvfbSession x(home.Root(), 1024, 768);
	ASSERT_TRUE(x.Ok()) << "Xvfb did not start";

	std::vector<std::string> args = {"--", "/usr/bin/python3", ACCESSIBILITY_SCRIPT,
		BEKIT_BIN_DIR "/velorin", BEKIT_BIN_DIR "/bekit-query-viewer", query};
	// The genres as Velorin lists them: the table's order.
	args.insert(args.end(), {"Blues", "Jazz", "Punk", "Rock"});
	ChildProcess session;
	// The accessibility bus reads the desktop's settings, whose schemas the home's own data
	// directories do not have.
	ASSERT_TRUE(session.Start("/usr/bin/dbus-run-session", args,
		{x.DisplayEnv(), "SDL_VIDEODRIVER=x11", "GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas"},
		home.Root() + "/session"));
	int status = session.Wait(Scaled(120000000));
	EXPECT_EQ(0, status) << session.Stdout() << session.Stderr();
}
