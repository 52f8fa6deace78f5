// Pictures of Velorin as a user's desktop shows it, for the README: the real program under
// openbox on its own Xvfb, each window taken with the frame the window manager gives it.
//   velorin-desktop-screenshots DIR
#include <ChildProcess.h>
#include <PngWriter.h>
#include <TempHome.h>
#include <XvfbSession.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Library.h"
#include "SortedGenres.h"

namespace {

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
		return !now.empty() && now == last;
	});
	if (!settled || bekit::PngWriter::Write(path.c_str(), now.data(), r.width, r.height) != B_OK)
		return Fail("could not write " + path);
	std::fprintf(stderr, "wrote %s\n", path.c_str());
}

class Run {
public:
	Run(XvfbSession& x, const TempHome& home, const std::string& name)
		:
		fX(x)
	{
		if (!fProcess.Start(BEKIT_BIN_DIR "/velorin", {}, {x.DisplayEnv(), "SDL_VIDEODRIVER=x11"},
				home.Root() + "/" + name))
			Fail("cannot start velorin");
		fWindow = x.FindWindow("Velorin");
		if (fWindow == 0)
			Fail("no window: " + fProcess.Stderr());
	}

	~Run()
	{
		ChildProcess hey;
		if (hey.Start(BEKIT_BIN_DIR "/hey", {"application/x-Orvanta.Velorin", "quit"}, {}, "/dev/null/x"))
			hey.Wait(Scaled(10000000));
		if (fProcess.Wait(Scaled(15000000)) != 0)
			fProcess.Kill();
	}

	XvfbSession& fX;
	ChildProcess fProcess;
	unsigned long fWindow = 0;
};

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
		Run velorin(x, home, "none");
		if (velorin.fWindow != 0) {
			unsigned long alert = x.FindWindow("Alert");
			if (alert == 0)
				Fail("no notice");
			else
				Shoot(x, alert, dir + "/velorin-no-genres.png");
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
			hey.Start(BEKIT_BIN_DIR "/hey", {"--window", "0", "application/x-Orvanta.Velorin", "abou"}, {}, home.Root() + "/hey");
			hey.Wait(Scaled(10000000));
			unsigned long about = x.FindWindow("Alert");
			if (about == 0)
				Fail("no About alert");
			else
				Shoot(x, about, dir + "/velorin-about.png");
			x.Key("Return");
		}
	}
	for (int32 i = 0; i < kSortedGenreCount; i++)
		library.AddTrack(one, "g" + std::to_string(i) + ".mp3", sorted_genres[i]);
	{
		Run velorin(x, home, "all");
		if (velorin.fWindow != 0) {
			Shoot(x, velorin.fWindow, dir + "/velorin-148-genres.png");
			ScreenRect r;
			x.WindowGeometry(velorin.fWindow, &r);
			int strip = r.y + r.height - 59;
			x.ClickAt(r.x + 20, strip + 9);  // "*": every box
			x.ClickAt(r.x + 30, strip + 35);  // Query
			unsigned long warning = x.FindWindow("Alert");
			if (warning == 0)
				Fail("no warning before the large query");
			else
				Shoot(x, warning, dir + "/velorin-many-genres.png");
			x.Key("Escape");
		}
	}
	return sFailures == 0 ? 0 : 1;
}
