// bekit-ui-gallery DIR: draws the kit's controls headlessly and writes them as PNGs into
// DIR (the README's screenshots): a panel of controls, an open pop-up menu, an alert.
#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringView.h>
#include <Window.h>

#include <UiTest.h>

#include "DisplayServer.h"
#include "KitInspector.h"
#include "LooperInspector.h"
#include "PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace bekit::uitest;

namespace {

// The pixels of a window and, optionally, of the pop-up below it, side by side on the
// screen as a user would see them.
bool Compose(BWindow* window, const std::string& path)
{
	return Screenshot(window, path.c_str()) == B_OK;
}

}  // namespace

// The window, pop-up and alert stages share one ok flag. A picture that cannot be written clears
// it without stopping the run, so later ones are still tried and the exit status is 1; a wrong
// argument count gives 2.
int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: bekit-ui-gallery DIR\n");
		return 2;
	}
	std::string dir = argv[1];
	UseHeadlessDisplay();

	BWindow* window = new BWindow(BRect(100, 100, 400, 339), "Controls", B_TITLED_WINDOW, 0);
	BView* genres = new BView(BRect(0, 0, 180, 200), "genres", B_FOLLOW_ALL, B_NAVIGABLE);
	genres->SetViewColor(216, 216, 216, 0);
	const char* names[] = {"Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge",
		"Hip-Hop", "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop"};
	for (int k = 0; k < 14; k++) {
		BCheckBox* box = new BCheckBox(BRect(10, 20 * k, 110, 20 * k + 20), "genre", names[k],
			new BMessage(uint32(k)));
		// Ticks rows 0, 3, 6, 9 and 12: Blues, Dance, Grunge, Metal and Other.
		box->SetValue(k % 3 == 0 ? 1 : 0);
		genres->AddChild(box);
	}
	BScrollView* scroll =
		new BScrollView("scroll-view", genres, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
	BView* strip = new BView(BRect(206, 0, 300, 239), "buttons", B_FOLLOW_ALL, 0);
	strip->SetViewColor(216, 216, 216);
	strip->AddChild(new BCheckBox(BRect(5, 8, 90, 26), "live", "Live", new BMessage('live')));
	BCheckBox* off = new BCheckBox(BRect(5, 30, 90, 48), "off", "Disabled", new BMessage('off '));
	off->SetEnabled(false);
	strip->AddChild(off);
	BButton* query = new BButton(BRect(5, 60, 85, 84), "query", "Query", new BMessage('quer'));
	BButton* play = new BButton(BRect(5, 92, 85, 116), "play", "Play", new BMessage('play'));
	BButton* dim = new BButton(BRect(5, 124, 85, 148), "dim", "Playlist", new BMessage('list'));
	dim->SetEnabled(false);
	strip->AddChild(query);
	strip->AddChild(play);
	strip->AddChild(dim);
	BMenu* menu = new BMenu("PlayerMenu");
	menu->SetLabelFromMarked(true);
	for (const char* label : {"CL-Amp", "MediaPlayer", "SoundPlay", "SoundRecorder"})
		menu->AddItem(new BMenuItem(label, new BMessage('pick')));
	menu->ItemAt(2)->SetMarked(true);
	BMenuField* field = new BMenuField(BRect(3, 160, 90, 181), "PlayerField", "", menu);
	field->SetDivider(0);
	strip->AddChild(field);
	strip->AddChild(new BStringView(BRect(5, 200, 90, 220), "note", "A string view"));
	// Off the window's edge the fancy border would be cut: show all of it here.
	scroll->MoveTo(4, 4);
	scroll->ResizeBy(0, -8);
	window->AddChild(scroll);
	window->AddChild(strip);
	window->Lock();
	BScrollBar* bar = genres->ScrollBar(B_VERTICAL);
	// Fourteen rows of 20 need a height of 280, but the scroll view was built around 200. Growing
	// the view only now leaves the scroll view's own size alone.
	genres->ResizeTo(180, 280);
	// The bar's range is the hidden part, 280 - 200 = 80.
	bar->SetRange(0, 280 - 200);
	bar->SetProportion(200.0f / 280.0f);
	bar->SetSteps(10, 200);
	// One row down: Classic Rock, which starts at y = 20, becomes the top row.
	bar->SetValue(20);
	window->SetDefaultButton(play);
	window->Unlock();
	window->Show();
	WaitIdle(window);
	window->Lock();
	window->FindView("live")->MakeFocus(true);
	window->Unlock();
	bool ok = Compose(window, dir + "/controls.png");

	// The open pop-up: its own host window, drawn below the field.
	Click(window, "PlayerField");
	PressKey(window, B_DOWN_ARROW);
	WaitIdle(window);
	bekit::DisplayServer& display = bekit::DisplayServer::Get();
	display.Sync();
	window->Lock();
	// What is needed about the pop-up is copied out under a single lock. After the unlock, open is
	// only compared with null and not dereferenced.
	BView* open = bekit::KitInspector::OpenedPopup(window);
	BRect menuFrame = open != nullptr ? open->Frame() : BRect();
	BPoint menuAt = open != nullptr
		? bekit::KitInspector::PopupScreenOrigin(window) - window->Frame().LeftTop()
		: BPoint();
	int32 host = bekit::KitInspector::Host(window);
	float scale = window->bekit_Scale();
	window->Unlock();
	bekit::testhook::Frame shot, menuShot;
	// Compose the window and the pop-up the way they overlap on the screen.
	if (open != nullptr && display.Snapshot(host, &shot)) {
		window->Lock();
		window->bekit_RedrawAll();
		window->Unlock();
		// The pop-up's host id is not known here, so the 63 ids after the window's are tried and
		// the first snapshot of the right width is taken. A BRect's width is one less than its
		// pixel count: a menu 99 wide makes 100 pixels at scale 1 and 200 at scale 2.
		for (int32 id = host + 1; id < host + 64; id++) {
			if (display.Snapshot(id, &menuShot)
				&& menuShot.width
					== int32(std::lround((std::lround(menuFrame.Width()) + 1) * scale)))
				break;
			// Drops a snapshot of the wrong width. If no id matches, menuPixels ends up empty and
			// the picture shows the window alone.
			menuShot = bekit::testhook::Frame();
		}
		const std::vector<uint32>& pixels = shot.pixels;
		const std::vector<uint32>& menuPixels = menuShot.pixels;
		int32 w = shot.width, h = shot.height, mw = menuShot.width, mh = menuShot.height;
		// The pop-up may reach outside the window: the picture grows to hold it, on a
		// darker desktop.
		int32 ox = int32(menuAt.x * scale), oy = int32(menuAt.y * scale);
		// For example, a window 301 pixels wide with a pop-up 100 wide at ox = 250 needs 350
		// columns.
		int32 cw = std::max(w, ox + mw), ch = std::max(h, oy + mh);
		std::vector<uint32> canvas(size_t(cw) * size_t(ch), 0xff5a7896u);
		for (int32 y = 0; y < h; y++) {
			for (int32 x = 0; x < w; x++)
				canvas[size_t(y) * size_t(cw) + size_t(x)] =
					pixels[size_t(y) * size_t(w) + size_t(x)];
		}
		// Copied after the window, so the pop-up's pixels replace the window's where they overlap.
		for (int32 y = 0; y < mh && !menuPixels.empty(); y++) {
			for (int32 x = 0; x < mw; x++)
				canvas[size_t(oy + y) * size_t(cw) + size_t(ox + x)] =
					menuPixels[size_t(y) * size_t(mw) + size_t(x)];
		}
		// The write stands to the left of && so that it happens even when ok is already false; the
		// alert pictures below do the same.
		ok = bekit::PngWriter::Write((dir + "/menu.png").c_str(), canvas.data(), cw, ch) == B_OK
			&& ok;
	}
	PressKey(window, B_ESCAPE);

	// An alert: taken by a helper thread while Go waits, then answered.
	std::thread user([&] {
		std::string text = FindAlertText();
		(void)text;
		// Microseconds: a fifth of a second before the picture is taken.
		snooze(200000);
		// Main is blocked inside Go and hands over no pointer, so the alert is looked up among the
		// running loopers by its type.
		for (int32 id : bekit::LooperInspector::Loopers()) {
			BLooper* looper = bekit::LooperInspector::LockLooper(id);
			if (looper == nullptr)
				continue;
			BAlert* alert = dynamic_cast<BAlert*>(looper);
			// Only the type test needs the lock. The alert stays open after it, because this
			// thread is the one that answers it below.
			looper->Unlock();
			if (alert != nullptr) {
				ok = Screenshot(alert, (dir + "/alert.png").c_str()) == B_OK && ok;
				break;
			}
		}
		// Reached even when no alert was found or its picture failed. Go returns only once a
		// button is chosen, so main would otherwise keep waiting. Button 0 is Ok.
		AnswerAlert(0);
	});
	(new BAlert("",
		 "Velorin could not find any genres.\n\nThis could be caused by..\n"
		 "1. There are no MP3 files to check for genre.\n2. There are MP3 files, but Audio:Genre "
		 "attributes are not indexed.",
		 "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT))
		->Go();
	// The thread writes ok, so main must not use the flag again before this join.
	user.join();
	std::thread user2([&] {
		FindAlertText();
		snooze(200000);
		for (int32 id : bekit::LooperInspector::Loopers()) {
			BLooper* looper = bekit::LooperInspector::LockLooper(id);
			if (looper == nullptr)
				continue;
			BAlert* alert = dynamic_cast<BAlert*>(looper);
			looper->Unlock();
			if (alert != nullptr) {
				ok = Screenshot(alert, (dir + "/alert-warning.png").c_str()) == B_OK && ok;
				break;
			}
		}
		// Buttons count from the left, so 1 is Continue. Go's result is not used.
		AnswerAlert(1);
	});
	(new BAlert("", "You have selected more than 9 genres. The query may be slow.", "Cancel",
		 "Continue", nullptr, B_WIDTH_FROM_LABEL, B_WARNING_ALERT))
		->Go();
	user2.join();

	window->Lock();
	// Quit must be called with the window locked and destroys it, so the pointer is dead from here
	// on.
	window->Quit();
	return ok ? 0 : 1;
}
