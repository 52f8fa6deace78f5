// Pictures of Velorin as a user's desktop shows it, for the README: the real program under
// openbox on its own Xvfb, each window taken with the frame the window manager gives it, and
// the query window that its Query opens.
//   velorin-desktop-screenshots DIR
#include <ChildProcess.h>
#include <TempHome.h>
#include <XvfbSession.h>

#include "PngWriter.h"

#include <File.h>
#include <Message.h>
#include <Node.h>
#include <fs_index.h>
#include <fs_info.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Library.h"
#include "SortedGenres.h"

namespace {

// Failures are counted and do not stop the program, so one missing picture does not cost the
// others; main turns a count above zero into exit status 1.
int sFailures = 0;

void Fail(const std::string& what)
{
	std::fprintf(stderr, "velorin-desktop-screenshots: %s\n", what.c_str());
	sFailures++;
}

// Waits until the window and its frame show one picture twice in a row, then writes it.
void Shoot(XvfbSession& x, unsigned long window, const std::string& path)
{
	ScreenRect r;
	std::vector<uint32> last;
	std::vector<uint32> now;
	bool settled = WaitUntil([&] {
		if (!x.FrameGeometry(window, &r))
			return false;
		last = std::move(now);
		now = x.Grab(r);
		// The first grab is compared with an empty vector, so at least two are needed. The check
		// for empty keeps two failed grabs in a row from passing as a settled picture.
		return !now.empty() && now == last;
	});
	if (!settled || bekit::PngWriter::Write(path.c_str(), now.data(), r.width, r.height) != B_OK)
		return Fail("could not write " + path);
	std::fprintf(stderr, "wrote %s\n", path.c_str());
}

// One run of the program, from start to exit. Runs on the same display must not overlap, because
// the window is found by its title; a scope around each one makes the destructor finish before the
// next starts.
class Run {
public:
	Run(XvfbSession& x, const TempHome& home, const std::string& name,
		const std::string& extraEnv = "")
		: fX(x)
	{
		std::vector<std::string> env = {x.DisplayEnv(), "SDL_VIDEODRIVER=x11"};
		if (!extraEnv.empty())
			env.push_back(extraEnv);
		if (!fProcess.Start(BEKIT_BIN_DIR "/velorin", {}, env, home.Root() + "/" + name))
			Fail("cannot start velorin");
		// The constructor reports a failure but still completes, so callers must test fWindow for
		// 0 before using it.
		fWindow = x.FindWindow("Velorin");
		if (fWindow == 0)
			Fail("no window: " + fProcess.Stderr());
	}

	~Run()
	{
		// Asks the program to quit through hey, so that it can close normally, and falls back to
		// Kill if waiting for it does not give 0.
		ChildProcess hey;
		if (hey.Start(BEKIT_BIN_DIR "/hey", {"application/x-Orvanta.Velorin", "quit"}, {},
				"/dev/null/x"))
			hey.Wait(Scaled(10000000));
		if (fProcess.Wait(Scaled(15000000)) != 0)
			fProcess.Kill();
	}

	XvfbSession& fX;
	ChildProcess fProcess;
	unsigned long fWindow = 0;
};

// The query window as Query opens it, over tagged tracks of two genres, sorted by title. Its
// own home and screen; the music lies at a short fixed path so that the folder column reads.
void ShootQueryWindow(const std::string& dir)
{
	TempHome home;
	std::string music = "/tmp/velorin-shots";
	std::error_code ignored;
	// The path is fixed, so files left by an earlier run are cleared before the new tracks are
	// laid down.
	std::filesystem::remove_all(music, ignored);
	std::filesystem::create_directories(music);
	// Declared before the display and the run below, and so destroyed after them: the music is
	// removed once the program has ended, on the early returns too.
	struct Cleanup {
		std::string path;
		~Cleanup()
		{
			std::error_code ignored;
			std::filesystem::remove_all(path, ignored);
		}
	} cleanup{music};
	std::filesystem::create_directories(home.Config() + "/bekit");
	std::ofstream(home.Config() + "/bekit/volumes") << music << "\n";
	// Created before the tracks get their attributes, so the index is in place when each genre is
	// written.
	if (fs_create_index(dev_for_path(music.c_str()), "Audio:Genre", B_STRING_TYPE, 0) != B_OK)
		return Fail("cannot index " + music);
	// Blues and Jazz are what the query asks for. The Rock track is there to be left out, and the
	// unnamed one shows a row without title, artist or album.
	struct Track {
		const char* file;
		const char* genre;
		const char* title;
		const char* artist;
		const char* album;
		int32 seconds;
	} tracks[] = {
		{"Delta Pine Trio/Muddy Roads/01 Crossroads Rain.flac", "Blues", "Crossroads Rain",
			"Delta Pine Trio", "Muddy Roads", 201},
		{"Delta Pine Trio/Muddy Roads/03 Iron Kettle.flac", "Blues", "Iron Kettle",
			"Delta Pine Trio", "Muddy Roads", 176},
		{"Delta Pine Trio/Muddy Roads/04 Porch Swing Blues.flac", "Blues", "Porch Swing Blues",
			"Delta Pine Trio", "Muddy Roads", 284},
		{"Ada Morrow/Night Ferry/01 Harbour Lights.mp3", "Jazz", "Harbour Lights", "Ada Morrow",
			"Night Ferry", 262},
		{"Ada Morrow/Night Ferry/02 Slow Tide.mp3", "Jazz", "Slow Tide", "Ada Morrow",
			"Night Ferry", 318},
		{"Ada Morrow/Night Ferry/03 Last Tram Home.mp3", "Jazz", "Last Tram Home", "Ada Morrow",
			"Night Ferry", 245},
		{"The Quiet Standards/Blue Hour Sessions/04 Moonlit Standard.ogg", "Jazz",
			"Moonlit Standard", "The Quiet Standards", "Blue Hour Sessions", 377},
		{"Inbox/unnamed track.ogg", "Blues", nullptr, nullptr, nullptr, 93},
		{"Elsewhere/Loud Song.mp3", "Rock", "Loud Song", "Someone Else", "Not Asked For", 200},
	};
	for (const Track& t : tracks) {
		std::filesystem::path path = music + "/" + t.file;
		std::filesystem::create_directories(path.parent_path());
		std::ofstream(path) << "x";
		BNode node(path.c_str());
		auto text = [&](const char* name, const char* value) {
			// A null value writes no attribute at all, which differs from an empty one. The stored
			// length includes the terminating zero.
			if (value != nullptr)
				node.WriteAttr(name, B_STRING_TYPE, 0, value, std::strlen(value) + 1);
		};
		text("Audio:Genre", t.genre);
		text("Audio:Title", t.title);
		text("Audio:Artist", t.artist);
		text("Audio:Album", t.album);
		node.WriteAttr("Audio:Length", B_INT32_TYPE, 0, &t.seconds, sizeof t.seconds);
	}
	home.WriteFile("home/.local/share/applications/queries.desktop",
		"[Desktop Entry]\nType=Application\nName=Queries\nExec=" BEKIT_BIN_DIR
		"/bekit-query-viewer %f\n"
		"MimeType=application/x-vnd.Be-query;\n");

	XvfbSession x(home.Root(), 1024, 768, Desktop::kOpenbox);
	if (!x.Ok())
		return Fail("Xvfb or openbox did not start for the query window");
	Run velorin(x, home, "query");
	if (velorin.fWindow == 0)
		return;
	ScreenRect r;
	x.WindowGeometry(velorin.fWindow, &r);
	// Blues and Jazz, the first two of the three genres, then Query.
	x.ClickAt(r.x + 40, r.y + 12);
	x.ClickAt(r.x + 40, r.y + 32);
	// Taken just before the click, so that NewWindow can tell the query window from those already
	// on the screen.
	std::vector<unsigned long> known = x.VisibleWindows();
	// The strip begins 59 above the bottom edge, and 35 further down lies within the Query button,
	// which spans 25 to 45.
	x.ClickAt(r.x + 30, r.y + r.height - 59 + 35);
	unsigned long viewer = x.NewWindow(known);
	if (viewer == 0)
		return Fail("no query window: " + velorin.fProcess.Stderr());
	ScreenRect v;
	x.WindowGeometry(viewer, &v);
	x.ClickAt(v.x + 200, v.y + 9);            // the Title column's header
	x.ClickAt(v.x + 100, v.y + 21 + 17 + 8);  // the second row
	// Parks the pointer in the bottom left corner of the 768-high screen before the picture is
	// taken.
	x.RunTool({"xdotool", "mousemove", "0", "767"});
	Shoot(x, viewer, dir + "/query-viewer.png");
	x.SendDeleteWindow(viewer);
}

// Genres in other scripts, found by live discovery (the built-in table is Latin), and one of
// 200 characters that ends in an ellipsis.
void ShootAnyScript(XvfbSession& x, const std::string& dir)
{
	TempHome home;
	Library library(home);
	std::string music = library.AddVolume("music");
	std::string longGenre;
	// The phrase is 30 characters long, so seven copies give 210 and the resize cuts that to
	// exactly 200. It is plain ASCII, so the cut cannot split a character.
	while (longGenre.size() < 200)
		longGenre += "Progressive Psychedelic Space ";
	longGenre.resize(200);
	const std::string genres[] = {"日本のロック", "한국 록", "हिंदी पॉप", "🎸 Guitar", "موسيقى عربية",
		"Русский рок", "מוזיקה ישראלית", "Música Popular Brasileira", longGenre};
	int n = 0;
	for (const std::string& genre : genres)
		library.AddTrack(music, "t" + std::to_string(n++) + ".mp3", genre);
	// Written into this function's own home before the program starts, so Live is already on when
	// the window is built.
	BMessage settings;
	settings.AddBool("live", true);
	BFile file((home.Config() + "/Orvanta.Velorin").c_str(),
		B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	if (settings.Flatten(&file) != B_OK)
		return Fail("cannot write the settings for live discovery");
	Run velorin(x, home, "scripts");
	if (velorin.fWindow != 0)
		Shoot(x, velorin.fWindow, dir + "/velorin-any-script.png");
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: velorin-desktop-screenshots DIR\n");
		return 2;
	}
	std::string dir = argv[1];
	TempHome home;
	Library library(home);
	XvfbSession x(home.Root(), 1024, 768, Desktop::kOpenbox);
	if (!x.Ok()) {
		std::fprintf(stderr, "velorin-desktop-screenshots: Xvfb or openbox did not start\n");
		return 1;
	}
	{
		// No volume has been added yet, so the program finds no genres and shows its notice.
		Run velorin(x, home, "none");
		if (velorin.fWindow != 0) {
			unsigned long alert = x.FindWindow("Alert");
			if (alert == 0)
				Fail("no notice");
			else
				Shoot(x, alert, dir + "/velorin-no-genres.png");
			// Dismisses the notice before the end of the block, where the destructor asks the
			// program to quit.
			x.Key("Return");
		}
	}
	std::string one = library.AddVolume("one");
	const char* three[] = {"Blues", "Jazz", "Rock"};
	for (const char* genre : three)
		library.AddTrack(one, std::string(genre) + ".mp3", genre);
	{
		Run velorin(x, home, "three");
		if (velorin.fWindow != 0) {
			Shoot(x, velorin.fWindow, dir + "/velorin-3-genres.png");
			ChildProcess hey;
			// Sends 'abou' to the program's first window from outside, which brings up the About
			// alert without going through a control.
			hey.Start(BEKIT_BIN_DIR "/hey",
				{"--window", "0", "application/x-Orvanta.Velorin", "abou"}, {},
				home.Root() + "/hey");
			hey.Wait(Scaled(10000000));
			unsigned long about = x.FindWindow("Alert");
			if (about == 0)
				Fail("no About alert");
			else
				Shoot(x, about, dir + "/velorin-about.png");
			x.Key("Return");
		}
	}
	{
		// The same window at scale 2, from the same settings: the saved frame is logical.
		Run scaled(x, home, "three-at-2", "BEKIT_SCALE=2");
		if (scaled.fWindow != 0)
			Shoot(x, scaled.fWindow, dir + "/velorin-scale-2.png");
	}
	// These join the three tracks already in the volume; names made from the index keep them from
	// overwriting those files.
	for (int32 i = 0; i < kSortedGenreCount; i++)
		library.AddTrack(one, "g" + std::to_string(i) + ".mp3", sorted_genres[i]);
	{
		Run velorin(x, home, "all");
		if (velorin.fWindow != 0) {
			Shoot(x, velorin.fWindow, dir + "/velorin-148-genres.png");
			ScreenRect r;
			x.WindowGeometry(velorin.fWindow, &r);
			int strip = r.y + r.height - 59;
			// Offsets are taken from the top of the strip: 9 falls in the tick-all box, which
			// spans 2 to 17, and 35 in Query.
			x.ClickAt(r.x + 20, strip + 9);   // "*": every box
			x.ClickAt(r.x + 30, strip + 35);  // Query
			unsigned long warning = x.FindWindow("Alert");
			if (warning == 0)
				Fail("no warning before the large query");
			else
				Shoot(x, warning, dir + "/velorin-many-genres.png");
			x.Key("Escape");
		}
	}
	// Uses this display but a home of its own, so the volumes and settings built up above do not
	// affect it.
	ShootAnyScript(x, dir);
	ShootQueryWindow(dir);
	return sFailures == 0 ? 0 : 1;
}
