// A signature with no binding of its own falls back to the desktop's default application for
// the files' type, as the user's mimeapps.list names it.
#include <Roster.h>

#include <AppDefs.h>
#include <Errors.h>
#include <Message.h>

#include "LaunchFixture.h"

namespace {

class RosterDefaultTest : public LaunchFixture {};

TEST_F(RosterDefaultTest, UnboundSignatureOpensFilesWithTheDefaultForTheirType)
{
	// Two players declare the type; the user's default is the second one.
	WriteEntry("aaa-player.desktop", std::string(RECORDER) + " --first %U",
		"MimeType=audio/mpeg;\n");
	WriteEntry("zzz-player.desktop", std::string(RECORDER) + " --default %F",
		"MimeType=audio/mpeg;\n");
	fHome.WriteFile("home/.config/mimeapps.list",
		"[Default Applications]\naudio/mpeg=zzz-player.desktop;\n");
	std::string song = MakeFile("music/one.mp3", "audio/mpeg");

	BMessage message(B_REFS_RECEIVED);
	entry_ref ref = RefFor(song);
	message.AddRef("refs", &ref);
	ASSERT_EQ(B_OK, be_roster->Launch("application/x-vnd.Be.MediaPlayer", &message));
	auto records = WaitForRecords(1);
	ASSERT_EQ(1u, records.size());
	EXPECT_EQ((std::vector<std::string>{"--default", song}), records[0].args);
}

}  // namespace
