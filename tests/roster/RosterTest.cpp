// The roster against real child processes: a recorder program bound by desktop entries in a
// temporary home records the arguments and descriptors it was started with.
#include <Roster.h>

#include <AppDefs.h>
#include <AppFileInfo.h>
#include <Application.h>
#include <Errors.h>
#include <Message.h>

#include "PlatformTrace.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <gio/gio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "LaunchFixture.h"
#include "registry/AppRegistry.h"

namespace {

const char* const kSignature = "application/x-vnd.test-recorder";

// The fixed "--rec" comes first among the recorded arguments, so what the field code expands to
// begins at index 1.
std::string Exec(const std::string& fieldCode)
{
	return std::string(RECORDER) + " --rec " + fieldCode;
}

// Ends with a line feed so that a test can append further keys, as in Binding() +
// "X-Bekit-Kit-App=true\n".
std::string Binding(const char* signature = kSignature)
{
	return std::string("X-Bekit-Signature=") + signature + "\n";
}

class RosterTest : public LaunchFixture {
protected:
	// The refs keep the order of the paths; tests that compare arguments in order depend on it.
	BMessage RefsFor(const std::vector<std::string>& paths)
	{
		BMessage message(B_REFS_RECEIVED);
		for (const std::string& path : paths) {
			entry_ref ref = RefFor(path);
			message.AddRef("refs", &ref);
		}
		return message;
	}

	// Answers the one-letter state from /proc, or an empty string when there is no stat text to
	// read. The command name stands in parentheses and may itself hold spaces or parentheses, so
	// the search is for the last one: in "12 (a) b) S 1" the state is "S", two characters after
	// it.
	std::string ProcessState(pid_t pid)
	{
		std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
		size_t paren = stat.rfind(')');
		return paren == std::string::npos || paren + 2 >= stat.size() ? ""
																	  : stat.substr(paren + 2, 1);
	}
};

TEST_F(RosterTest, BoundProgramGetsEveryFileIntactInOrder)
{
	WriteEntry("recorder.desktop", Exec("%F"), Binding());
	// Names a shell would split, expand or run; and a line feed.
	std::vector<std::string> files = {
		MakeFile("music/plain.mp3"),
		MakeFile("music/with space's \"quote\".mp3"),
		MakeFile("music/a;touch pwned;$(id)`x`.mp3"),
		MakeFile("music/line\nfeed.mp3"),
	};
	// A descriptor without close-on-exec, as a socket of the kit would be.
	int leaked = open("/dev/null", O_RDONLY);
	// With 0, 1 or 2 free, the new descriptor would take a standard number, and the child's list
	// of 0, 1, 2 would prove nothing.
	ASSERT_GE(leaked, 3);

	BMessage message = RefsFor(files);
	team_id team = -1;
	ASSERT_EQ(B_OK, be_roster->Launch(kSignature, &message, &team));
	// Closed only now, because it has to be open while Launch starts the child.
	close(leaked);

	auto records = WaitForRecords(1);
	ASSERT_EQ(1u, records.size());
	EXPECT_EQ(team, records[0].pid);
	std::vector<std::string> expected = {"--rec"};
	expected.insert(expected.end(), files.begin(), files.end());
	EXPECT_EQ(expected, records[0].args);
	EXPECT_EQ((std::vector<int>{0, 1, 2}), records[0].fds);
	// One of the names holds "touch pwned". A shell would create that file in its working
	// directory, so the folder of the songs and the test's own directory are both looked at.
	EXPECT_FALSE(std::filesystem::exists(fHome.Root() + "/music/pwned"));
	EXPECT_FALSE(std::filesystem::exists("pwned"));

	std::string filesJson;
	for (const std::string& f : files)
		filesJson += (filesJson.empty() ? "" : ",") + bekit::JsonString(f);
	std::string launch = WaitForTrace({"\"event\":\"launch\""});
	// The whole line is compared, so the order of the keys counts as well as their values.
	EXPECT_EQ("{\"event\":\"launch\",\"signature\":\"" + std::string(kSignature)
			+ "\",\"program\":\"" + RECORDER + "\",\"files\":[" + filesJson + "],\"status\":0}",
		launch);

	// Reaped by the kit: the exit is traced and no zombie stays behind.
	EXPECT_NE("",
		WaitForTrace({"\"event\":\"exit\"", "\"pid\":" + std::to_string(team), "\"status\":0"}));
	// Allows the child up to a second (100 times 10 ms) to disappear. A zombie keeps its /proc
	// entry, so only an empty state shows that it was reaped.
	for (int i = 0; i < 100 && !ProcessState(team).empty(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ("", ProcessState(team)) << "child left as a zombie";
}

// %f and %u stand for a single file, so three files need three processes; %F and %U take the whole
// list in one.
TEST_F(RosterTest, FieldCodesDecideProcessesPerFile)
{
	std::vector<std::string> files = {MakeFile("a.ogg"), MakeFile("b c.ogg"), MakeFile("d.ogg")};
	struct Case {
		const char* code;
		size_t processes;
	} cases[] = {{"%f", 3}, {"%u", 3}, {"%F", 1}, {"%U", 1}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.code);
		// Records of the case before would be counted again: the three of %u and the one of %F
		// would make four. The directory is made anew because the recorder does not create it.
		std::filesystem::remove_all(fRecords);
		std::filesystem::create_directories(fRecords);
		// Reusing the file name keeps a single binding in place. The roster has to go by the new
		// content, or %F would still start three processes.
		WriteEntry("recorder.desktop", Exec(c.code), Binding());
		BMessage message = RefsFor(files);
		ASSERT_EQ(B_OK, be_roster->Launch(kSignature, &message));
		auto records = WaitForRecords(c.processes);
		// The first wait returns as soon as the expected number is there. The pause gives a
		// surplus process time to record itself, and the second read would then include it.
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		records = WaitForRecords(c.processes);
		ASSERT_EQ(c.processes, records.size());
		std::vector<std::string> seen;
		for (const auto& r : records) {
			ASSERT_GE(r.args.size(), 2u);
			EXPECT_EQ("--rec", r.args[0]);
			for (size_t i = 1; i < r.args.size(); i++) {
				std::string arg = r.args[i];
				// URIs for %u/%U: turn them back into paths to compare.
				if (arg.rfind("file://", 0) == 0) {
					// Undoes the percent encoding, so "b%20c.ogg" becomes "b c.ogg" again. A
					// malformed URI gives null, which turns into an empty string and fails the
					// comparison below; g_free accepts null.
					gchar* path = g_filename_from_uri(arg.c_str(), nullptr, nullptr);
					arg = path ? path : "";
					g_free(path);
				}
				seen.push_back(arg);
			}
		}
		// Separate processes come in no promised file order. The list in files is already in
		// sorted order, so sorting this one is enough to compare them.
		std::sort(seen.begin(), seen.end());
		EXPECT_EQ(files, seen);
	}
}

TEST_F(RosterTest, NothingBoundIsApplicationNotFound)
{
	// An entry for another signature and one whose program does not exist are not bindings.
	WriteEntry("other.desktop", Exec("%F"), Binding("application/x-vnd.someone-else"));
	WriteEntry("missing.desktop", "/nonexistent/player %F", Binding());
	std::vector<std::string> files = {MakeFile("song.mp3")};
	BMessage message = RefsFor(files);
	// Any value but -1 will do: it shows that a failed Launch resets the team itself.
	team_id team = 7;
	status_t status = be_roster->Launch(kSignature, &message, &team);
	EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND, status);
	EXPECT_STREQ("Application not found", strerror(status));
	EXPECT_EQ(-1, team);
	// That nothing starts can only be shown by waiting for a while; the call takes the full 300 ms
	// when it succeeds.
	EXPECT_TRUE(WaitForRecords(1, 300).empty());
	EXPECT_NE("",
		WaitForTrace({"\"event\":\"launch\"", "\"program\":null",
			"\"status\":" + std::to_string(B_LAUNCH_FAILED_APP_NOT_FOUND)}));
}

TEST_F(RosterTest, KitApplicationBesideTheExecutableComesBeforeAHostBinding)
{
	// The host binding would record "--host"; the kit entry names its program without a
	// path: the roster finds it beside the running executable, as in the build tree.
	WriteEntry("a-host.desktop", std::string(RECORDER) + " --host %F", Binding());
	// The file name sorts after "a-host.desktop", so a roster that took the first binding by name
	// would record "--host".
	WriteEntry("z-kit.desktop", "roster-recorder --kit %F", Binding() + "X-Bekit-Kit-App=true\n");
	std::vector<std::string> files = {MakeFile("x.flac")};
	BMessage message = RefsFor(files);
	ASSERT_EQ(B_OK, be_roster->Launch(kSignature, &message));
	auto records = WaitForRecords(1);
	ASSERT_EQ(1u, records.size());
	EXPECT_EQ((std::vector<std::string>{"--kit", files[0]}), records[0].args);

	entry_ref app;
	ASSERT_EQ(B_OK, be_roster->FindApp(kSignature, &app));
	EXPECT_STREQ("roster-recorder", app.name);
	EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND, be_roster->FindApp("application/x-vnd.nobody", &app));
}

TEST_F(RosterTest, ArgumentsAreHandedOverAsFiles)
{
	WriteEntry("recorder.desktop", Exec("%F"), Binding());
	std::string file = MakeFile("doc one.txt");
	// This overload takes plain strings in place of a message. The path has a space and must still
	// arrive as one argument.
	const char* args[] = {file.c_str()};
	ASSERT_EQ(B_OK, be_roster->Launch(kSignature, 1, args));
	auto records = WaitForRecords(1);
	ASSERT_EQ(1u, records.size());
	EXPECT_EQ((std::vector<std::string>{"--rec", file}), records[0].args);
}

// Each path is longer than 70 bytes, so the list comes to over 7 MB, beyond the 2 MB that Linux
// commonly allows for arguments and environment together. The roster must then pass a playlist in
// place of the files.
TEST_F(RosterTest, HundredThousandFilesGoInOnePlaylist)
{
	WriteEntry("recorder.desktop", Exec("%F"), Binding());
	std::string dir = fHome.MakeDir("library/a rather long folder name to make each path longer");
	std::vector<std::string> files;
	BMessage message(B_REFS_RECEIVED);
	// No file "x" exists; the ref serves for its directory. The loop swaps in each name, which
	// saves looking up the folder 100,000 times.
	entry_ref ref = RefFor(dir + "/x");
	for (int i = 0; i < 100000; i++) {
		files.push_back(dir + "/track " + std::to_string(i) + ".mp3");
		int fd = open(files.back().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
		ASSERT_GE(fd, 0);
		close(fd);
		// Skips the directory and the slash after it, leaving the bare name.
		ref.set_name(files.back().c_str() + dir.size() + 1);
		message.AddRef("refs", &ref);
	}
	// A name that cannot stand on a playlist line is left out, not split into two.
	files.push_back(MakeFile("library/bad\nname.mp3"));
	entry_ref bad = RefFor(files.back());
	message.AddRef("refs", &bad);

	// Playlists of launches long past go; anything else stays.
	std::string stale = fHome.WriteFile("run/bekit-launch-aaaaaa.m3u8", "#EXTM3U\n");
	std::string recent = fHome.WriteFile("run/bekit-launch-bbbbbb.m3u8", "#EXTM3U\n");
	std::string other = fHome.WriteFile("run/mine-old.m3u8", "#EXTM3U\n");
	// Each of the three differs in one respect: the first has a launch playlist's name and is old,
	// the second has such a name but is new, the third is old but named otherwise. Only the first
	// may go.
	auto twoDaysAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
	std::filesystem::last_write_time(stale, twoDaysAgo);
	std::filesystem::last_write_time(other, twoDaysAgo);

	ASSERT_EQ(B_OK, be_roster->Launch(kSignature, &message));
	EXPECT_FALSE(std::filesystem::exists(stale));
	EXPECT_TRUE(std::filesystem::exists(recent));
	EXPECT_TRUE(std::filesystem::exists(other));
	auto records = WaitForRecords(1);
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	records = WaitForRecords(1);
	ASSERT_EQ(1u, records.size()) << "exactly one launch";
	// "--rec" and the playlist, with none of the songs beside it.
	ASSERT_EQ(2u, records[0].args.size());
	std::string playlist = records[0].args[1];
	EXPECT_EQ(".m3u8", playlist.substr(playlist.size() - 5));
	struct stat st;
	ASSERT_EQ(0, stat(playlist.c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);

	std::string expected = "#EXTM3U\n";
	// The bound stops one short of the end and so leaves out the last file, the one with the line
	// feed in its name.
	for (size_t i = 0; i + 1 < files.size(); i++)
		expected += files[i] + "\n";
	// Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of paths on a mismatch.
	EXPECT_TRUE(ReadWholeFile(playlist) == expected) << "playlist differs";
	// The count is of the files asked for, 100,000 and the one left out, not of the lines in the
	// playlist.
	EXPECT_NE("",
		WaitForTrace({"\"event\":\"launch\"", "\"files\":[" + bekit::JsonString(playlist) + "]",
			"\"playlist\":true", "\"count\":100001", "\"status\":0"}));
}

TEST_F(RosterTest, ListThatFitsTheCommandLineGoesOnIt)
{
	// Well past a single argument's limit (128 KiB) in all, well within ARG_MAX.
	WriteEntry("recorder.desktop", Exec("%F"), Binding());
	std::string dir = fHome.MakeDir("library");
	std::vector<std::string> files;
	BMessage message(B_REFS_RECEIVED);
	entry_ref ref = RefFor(dir + "/x");
	// The files are never created: the refs alone are enough for their paths to reach the command
	// line.
	for (int i = 0; i < 5000; i++) {
		files.push_back(dir + "/a track with a longish name number " + std::to_string(i) + ".ogg");
		ref.set_name(files.back().c_str() + dir.size() + 1);
		message.AddRef("refs", &ref);
	}
	// A precondition of the test, reckoned at 200 bytes for each path: 5000 times 200 is 1,000,000
	// bytes.
	ASSERT_GT(sysconf(_SC_ARG_MAX), 5000L * 200);
	ASSERT_EQ(B_OK, be_roster->Launch(kSignature, &message));
	auto records = WaitForRecords(1);
	ASSERT_EQ(1u, records.size());
	ASSERT_EQ(files.size() + 1, records[0].args.size());
	EXPECT_TRUE(std::equal(files.begin(), files.end(), records[0].args.begin() + 1));
}

TEST_F(RosterTest, PlayerFailingAtOnceIsStillALaunchButTraced)
{
	WriteEntry("recorder.desktop", Exec("%F"), Binding());
	// The recorder inherits this and exits with 3; TearDown clears it for the next test.
	setenv("BEKIT_RECORDER_EXIT", "3", 1);
	std::vector<std::string> files = {MakeFile("a.mp3")};
	BMessage message = RefsFor(files);
	team_id team = -1;
	// Launch answers for the start alone. The exit status comes later and shows up only in the
	// trace.
	ASSERT_EQ(B_OK, be_roster->Launch(kSignature, &message, &team));
	EXPECT_NE("",
		WaitForTrace({"\"event\":\"exit\"", "\"program\":\"" + std::string(RECORDER) + "\"",
			"\"pid\":" + std::to_string(team), "\"status\":3"}));
}

TEST_F(RosterTest, LaunchByFileUsesTheEntryDeclaringItsType)
{
	WriteEntry("other.desktop", std::string(RECORDER) + " --other %f", "MimeType=text/x-other;\n");
	WriteEntry("doc.desktop", std::string(RECORDER) + " --doc %f",
		"MimeType=application/x-vnd.test-doc;\n" + Binding());
	std::string typed = MakeFile("settings/Saved Query", "application/x-vnd.test-doc");
	std::string orphan = MakeFile("settings/unknown", "application/x-vnd.nobody-opens-this");

	entry_ref ref = RefFor(typed);
	ASSERT_EQ(B_OK, be_roster->Launch(&ref));
	auto records = WaitForRecords(1);
	ASSERT_EQ(1u, records.size());
	EXPECT_EQ((std::vector<std::string>{"--doc", typed}), records[0].args);
	EXPECT_EQ("{\"event\":\"launch\",\"file\":" + bekit::JsonString(typed)
			+ ",\"type\":\"application/x-vnd.test-doc\",\"program\":\"" + RECORDER
			+ "\",\"status\":0}",
		WaitForTrace({"\"file\":" + bekit::JsonString(typed)}));

	entry_ref none = RefFor(orphan);
	// A file whose type nobody declares gets a different error from a signature that nothing is
	// bound to.
	EXPECT_EQ(B_LAUNCH_FAILED_NO_PREFERRED_APP, be_roster->Launch(&none));
	EXPECT_NE("", WaitForTrace({"\"file\":" + bekit::JsonString(orphan), "\"program\":null"}));

	// A plain entry of the user's own comes before the kit application beside the program
	// (the build tree's query viewer declares this type too).
	WriteEntry("queries.desktop", std::string(RECORDER) + " --queries %f",
		"MimeType=application/x-vnd.Be-query;\n");
	std::string query = MakeFile("settings/Some.Query", "application/x-vnd.Be-query");
	entry_ref queryRef = RefFor(query);
	ASSERT_EQ(B_OK, be_roster->Launch(&queryRef));
	// The record of "--doc" is still in the directory, so the new one makes two. Index 1 relies on
	// the later child having the higher pid.
	records = WaitForRecords(2);
	ASSERT_EQ(2u, records.size());
	EXPECT_EQ((std::vector<std::string>{"--queries", query}), records[1].args);

	// The ref has to be made while the directory exists, since it could not be resolved after the
	// removal.
	entry_ref gone = RefFor(typed);
	gone.set_name("no such file here");
	std::filesystem::remove_all(fHome.Root() + "/settings");
	EXPECT_NE(B_OK, be_roster->Launch(&gone));
	// Asking for three makes the call wait out its 300 ms; finding two still means that nothing
	// was started.
	EXPECT_EQ(2u, WaitForRecords(3, 300).size());
}

// A kit application that already runs gets the launch message itself; nothing is started.
class Receiver : public BApplication {
public:
	explicit Receiver(const char* signature) : BApplication(signature) {}
	// Runs in the application's loop and hands the names to the test's thread through the promise.
	// A promise can be set only once, so a second message would throw here.
	void RefsReceived(BMessage* message) override
	{
		std::vector<std::string> names;
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
			names.push_back(ref.name);
		fNames.set_value(names);
	}
	std::promise<std::vector<std::string>> fNames;
};

TEST_F(RosterTest, RunningKitApplicationReceivesTheLaunchItself)
{
	// The entry names a real program, so a roster that overlooked the running application would
	// start it and leave a record.
	WriteEntry("kit.desktop", "roster-recorder %F", Binding() + "X-Bekit-Kit-App=true\n");
	Receiver* app = new Receiver(kSignature);
	// The application must be in the registry before the launch; it is registered here only if
	// that has not happened yet.
	if (!bekit::AppRegistry::IsRunning(kSignature)) {
		ASSERT_EQ(B_OK, bekit::AppRegistry::Register(app, kSignature, B_SINGLE_LAUNCH));
	}
	// Run blocks until the application quits, so it gets a thread of its own while the test goes
	// on.
	std::thread loop([app] { app->Run(); });

	std::vector<std::string> files = {MakeFile("one.mp3"), MakeFile("two words.mp3")};
	BMessage message = RefsFor(files);
	EXPECT_EQ(B_OK, be_roster->Launch(kSignature, &message));
	// The names may have been set already; the future still delivers them.
	auto received = app->fNames.get_future();
	bool delivered = received.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
	EXPECT_TRUE(delivered);
	// Calling get without a delivery would block for good, so it is called only once the future is
	// ready.
	if (delivered) {
		EXPECT_EQ((std::vector<std::string>{"one.mp3", "two words.mp3"}), received.get());
	}
	EXPECT_TRUE(WaitForRecords(1, 300).empty()) << "a second process was started";
	EXPECT_NE("",
		WaitForTrace(
			{"\"event\":\"launch\"", "\"program\":null", "\"running\":true", "\"status\":0"}));

	// The loop thread uses the application until Run returns, so it is told to quit and joined
	// before the object is unregistered and deleted.
	app->PostMessage(B_QUIT_REQUESTED);
	loop.join();
	bekit::AppRegistry::Unregister();
	delete app;
}

}  // namespace
