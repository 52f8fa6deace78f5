// Writes pictures of the window and of every alert the program shows, as PNG files into
// the directory given, for the documentation:
//   velorin-screenshots DIR
// Runs on the headless display in a throwaway home.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <CheckBox.h>
#include <EntryRef.h>
#include <Message.h>
#include <String.h>
#include <UiTest.h>
#include <Window.h>

#include "AC_window.h"
#include "FL_app.h"
#include "SortedGenres.h"
#include "TempHome.h"

namespace {

std::string sDirectory;
int sFailures = 0;

void Shoot(BWindow* window, const char* name)
{
	std::string path = sDirectory + "/" + name;
	status_t status = B_NAME_NOT_FOUND;
	// A window shown from another thread gets its place on the display a moment later.
	for (int attempt = 0; window != nullptr && attempt < 40; attempt++) {
		status = bekit::uitest::Screenshot(window, path.c_str());
		if (status != B_NO_INIT)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	if (status != B_OK) {
		fprintf(stderr, "velorin-screenshots: could not write %s (%s)\n", path.c_str(),
			strerror(status));
		sFailures++;
	} else
		fprintf(stderr, "wrote %s\n", path.c_str());
}

// Waits for the open alert (untitled alerts are called "Alert" by the kit), pictures it
// and presses `answer`.
void ShootAlert(const char* name, int32 answer)
{
	bekit::uitest::FindAlertText();
	Shoot(bekit::uitest::FindWindow("Alert"), name);
	bekit::uitest::AnswerAlert(answer);
}

AC_window* OpenWindow(const char* const* genres, int32 count)
{
	std::vector<BString> list;
	for (int32 i = 0; i < count; i++)
		list.push_back(BString(genres[i]));
	return new AC_window(list);
}

// Closes the window and forgets what it saved, so each picture starts from the defaults.
void Close(AC_window* window, const TempHome& home)
{
	if (window->Lock())
		window->Quit();
	std::filesystem::remove(home.Config() + "/Orvanta.Velorin");
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: velorin-screenshots DIR\n");
		return 2;
	}
	sDirectory = argv[1];
	TempHome home;
	bekit::uitest::UseHeadlessDisplay();

	// The application object is there for the alerts of its actions; its loop never runs.
	FL_app* app = new FL_app();

	const char* const three[] = {"Rock", "Blues", "Jazz"};
	AC_window* window = OpenWindow(three, 3);
	window->Show();
	if (window->Lock()) {
		window->genre_boxes[1]->SetValue(1);
		window->Unlock();
	}
	Shoot(window, "velorin-3-genres.png");
	window->PostMessage('abou');
	ShootAlert("velorin-about.png", 0);
	Close(window, home);

	window = OpenWindow(sorted_genres, kSortedGenreCount);
	window->Show();
	Shoot(window, "velorin-148-genres.png");
	Close(window, home);

	window = OpenWindow(nullptr, 0);
	window->Show();
	ShootAlert("velorin-no-genres.png", 0);
	Close(window, home);

	std::thread play([app] {
		app->file_list.push_back(entry_ref());
		BMessage message('play');
		app->Play(&message);
	});
	ShootAlert("velorin-no-player.png", 0);
	play.join();

	std::thread query([app] {
		BMessage message('quer');
		for (int i = 0; i < 10; i++)
			message.AddString("genre", sorted_genres[i]);
		app->Query(&message);
	});
	ShootAlert("velorin-many-genres.png", 1);
	query.join();

	return sFailures == 0 ? 0 : 1;
}
