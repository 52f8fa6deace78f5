#include "AC_window.h"

#include <cstdio>

#include <Alert.h>
#include <Application.h>
#include <Button.h>
#include <CheckBox.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <String.h>
#include <View.h>

#include "Players.h"
#include "Protocol.h"
#include "SettingsFile.h"

namespace {

const int8 kDefaultPlayer = 2;

// The room of the control strip below the list.
const float kStripHeight = 60;
const float kWindowWidth = 195;
const float kMinHeight = 160;
const float kListWidth = 180;
// The visible list height of the window as it is built, 480 high.
const float kInitialVisible = 480 - kStripHeight;

const uint32 kControlMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
const uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

// MediaPlayer and SoundRecorder; an index outside the table is not one of them.
bool IsPlayerWithoutPlaylists(int8 player)
{
	return player >= 0 && player < kPlayerCount && kPlayers[player].playlistName == nullptr;
}

const char kNoGenresText[] =
	"Velorin could not find any genres.\n\n"
	"This could be caused by..\n"
	"1. There are no MP3 files to check for genre.\n"
	"2. There are MP3 files, but Audio:Genre attributes are not indexed.\n\n"
	"Cure:\n"
	"Make sure you've got a couple of MP3 files.\n"
	"('MPEG Audio file' or 'mpeg')\n"
	"Then run Tagwright, to create attributes and make them indexed.";

const char kAboutText[] = "Velorin v1.0\n\n"
						  "Plays, lists and queries your music by genre.\n"
						  "Tick the genres, pick a player, and press Play, Playlist or Query.\n\n"
						  "Written by the Velorin team.";

}  // namespace

AC_window::AC_window(const std::vector<BString>& genres)
	: BWindow(BRect(100, 100, 295, 580), "Velorin", B_TITLED_WINDOW, B_NOT_H_RESIZABLE,
		B_CURRENT_WORKSPACE)
{
	BMessage settings;
	SettingsFile::Read(&settings);

	genres_view = new BView(BRect(0, 0, 180, 420), "genres", B_FOLLOW_ALL, B_NAVIGABLE);
	buttons_view =
		new BView(BRect(0, 421, 195, 480), "buttons", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_NAVIGABLE);
	genres_view->SetViewColor(216, 216, 216, 0);
	buttons_view->SetViewColor(216, 216, 216, 0);

	row_left = 10;
	row_top = -20;
	row_right = 110;
	list_bottom = 0;

	bool ticked = false;
	settings.FindBool("ticked", &ticked);

	for (int32 k = 0; k < int32(genres.size()); k++) {
		const BString* genre = &genres[size_t(k)];
		printf("genre: %s\n", genre->String());
		row_top += 20;
		list_bottom += 20;
		BCheckBox* box = new BCheckBox(BRect(row_left, row_top, row_right, list_bottom), "genre",
			genre->String(), new BMessage(uint32(k)), kControlMode, kControlFlags);
		box->SetValue(ticked ? 1 : 0);
		genre_boxes.push_back(box);
		genres_view->AddChild(box);
	}

	tick_box = new BCheckBox(BRect(10, 2, 40, 17), "tick", "*",
		new BMessage(Protocol::kInvertTicks), kControlMode, kControlFlags);
	live_box = new BCheckBox(BRect(140, 2, 190, 17), "live", "Live", new BMessage(Protocol::kLive),
		kControlMode, kControlFlags);
	query_button = new BButton(BRect(5, 25, 55, 45), "query", "Query",
		new BMessage(Protocol::kQuery), kControlMode, kControlFlags);
	playlist_button = new BButton(BRect(63, 25, 123, 45), "playlist", "Playlist",
		new BMessage(Protocol::kPlaylist), kControlMode, kControlFlags);
	play_button = new BButton(BRect(135, 25, 185, 45), "play", "Play",
		new BMessage(Protocol::kPlay), kControlMode, kControlFlags);
	buttons_view->AddChild(tick_box);
	buttons_view->AddChild(live_box);
	buttons_view->AddChild(query_button);
	buttons_view->AddChild(playlist_button);
	buttons_view->AddChild(play_button);

	tick_box->SetValue(ticked ? 1 : 0);
	bool live = false;
	if (settings.FindBool("live", &live) == B_OK)
		live_box->SetValue(live ? 1 : 0);
	else
		live_box->SetValue(0);

	// Kept as stored, without a range check: an index outside the table marks nothing
	// and sends no player signature.
	int8 storedPlayer;
	if (settings.FindInt8("player", &storedPlayer) == B_OK)
		player = storedPlayer;
	else
		player = kDefaultPlayer;

	player_menu = new BMenu("PlayerMenu", B_ITEMS_IN_COLUMN);
	player_menu->SetLabelFromMarked(true);

	player_field = new BMenuField(BRect(50, 2, 130, 22), "PlayerField", "", player_menu,
		kControlMode, kControlFlags);
	player_field->SetDivider(0);
	buttons_view->AddChild(player_field);

	for (int32 i = 0; i < kPlayerCount; i++) {
		BMenuItem* item = new BMenuItem(kPlayers[i].label, new BMessage(kPlayers[i].command), 0, 0);
		player_menu->AddItem(item);
		if (i == player)
			item->SetMarked(true);
	}

	if (IsPlayerWithoutPlaylists(player))
		playlist_button->SetEnabled(false);

	scroll_view =
		new BScrollView("scroll-view", genres_view, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
	AddChild(scroll_view);
	AddChild(buttons_view);

	scroll_bar = genres_view->ScrollBar(B_VERTICAL);
	if (scroll_bar != nullptr)
		SetScrollBarFor(kInitialVisible);
	genres_view->ResizeTo(kListWidth, float(list_bottom));
	scroll_view->FrameResized(kListWidth, float(list_bottom));
	BRect frame;
	if (settings.FindRect("winrect", &frame) == B_OK) {
		MoveTo(frame.left, frame.top);
		ResizeTo(frame.Width(), frame.Height());
	}

	first_activation = 1;
	SetDefaultButton(play_button);

	SetSizeLimits(kWindowWidth, kWindowWidth, kMinHeight, float(list_bottom) + kStripHeight);
	float position;
	if (scroll_bar != nullptr && settings.FindFloat("scrollbar", &position) == B_OK)
		scroll_bar->SetValue(position);
}

AC_window::~AC_window()
{
	be_app->PostMessage(B_QUIT_REQUESTED);
}

void AC_window::SetScrollBarFor(float visible)
{
	if (scroll_bar == nullptr)
		return;
	float total = float(list_bottom);
	// A list that fits scrolls not at all, and an empty one divides by nothing.
	float maximum = total > visible ? total - visible : 0;
	float proportion = total > visible && total > 0 ? visible / total : 1;
	scroll_bar->SetRange(0, maximum);
	scroll_bar->SetProportion(proportion);
	scroll_bar->SetSteps(10, visible);
}

void AC_window::GetPlayer(BMessage* message)
{
	printf("GetPlayer()\n");
	if (player >= 0 && player < kPlayerCount)
		message->AddString("playerAppSig", kPlayers[player].signature);
}

void AC_window::GetSelectedGenres(BMessage* message)
{
	for (BCheckBox* box : genre_boxes) {
		if (box->Value() == 1)
			message->AddString("genre", box->Label());
	}
	message->PrintToStream();
}

void AC_window::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case Protocol::kAbout: {
			BAlert* alert = new BAlert(nullptr, kAboutText, "Ok", nullptr, nullptr,
				B_WIDTH_AS_USUAL, B_INFO_ALERT);
			alert->Go();
			break;
		}
		case Protocol::kInvertTicks:
			// tick_box itself was already toggled by the click that sent this.
			for (BCheckBox* box : genre_boxes)
				box->SetValue(box->Value() == 1 ? 0 : 1);
			break;
		case Protocol::kPlaylist:
		case Protocol::kPlay:
			GetPlayer(message);
			GetSelectedGenres(message);
			be_app->PostMessage(message);
			break;
		case Protocol::kQuery:
			printf("Query selected.\n");
			GetSelectedGenres(message);
			be_app->PostMessage(message);
			break;
		case Protocol::kActionStarted:
			playlist_button->SetEnabled(false);
			play_button->SetEnabled(false);
			break;
		case Protocol::kActionEnded:
			if (!IsPlayerWithoutPlaylists(player))
				playlist_button->SetEnabled(true);
			play_button->SetEnabled(true);
			break;
		default: {
			int32 chosen = PlayerForCommand(message->what);
			if (chosen >= 0) {
				player = int8(chosen);
				playlist_button->SetEnabled(kPlayers[chosen].playlistName != nullptr);
				break;
			}
			// Genre boxes, the Live box and anything unknown: shown, not handed on.
			message->PrintToStream();
			break;
		}
	}
}

void AC_window::WindowActivated(bool /*active*/)
{
	if (!genre_boxes.empty() || first_activation != 1)
		return;
	// Cleared before the alert runs: the alert's own activation changes reach this hook
	// while it is up, and the notice must not open a second time.
	first_activation = 0;
	BAlert* alert =
		new BAlert(nullptr, kNoGenresText, "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
	alert->Go();
}

void AC_window::Quit()
{
	BMessage settings;
	settings.AddRect("winrect", Frame());
	settings.AddBool("live", live_box->Value() != 0);
	settings.AddBool("ticked", tick_box->Value() != 0);
	settings.AddInt8("player", player);
	settings.AddFloat("scrollbar", scroll_bar != nullptr ? scroll_bar->Value() : 0);
	// A failed save leaves the old file whole and still closes the window.
	SettingsFile::Write(settings);
	BWindow::Quit();
}

void AC_window::FrameResized(float /*width*/, float height)
{
	SetScrollBarFor(height - kStripHeight);
	// The column follows the window's sides, so every change of height would shrink or
	// stretch it by as much; it must stay as high as its boxes, or a window smaller than
	// it was built (a short list is always held below 480) hides and disables the lowest
	// boxes.
	if (genres_view->Bounds().Height() != float(list_bottom))
		genres_view->ResizeTo(kListWidth, float(list_bottom));
}

void AC_window::Zoom(BPoint /*origin*/, float /*width*/, float height)
{
	float fitting = float(list_bottom) + kStripHeight;
	float newHeight = fitting < height ? fitting : height;
	ResizeTo(Bounds().right, newHeight);
}
