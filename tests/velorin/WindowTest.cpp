// The main window on the headless display: layout, settings, commands, notices, scrolling.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <List.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <UiTest.h>
#include <View.h>

#include "ConsoleCapture.h"
#include "KitInspector.h"
#include "PlatformTrace.h"
#include "WindowFixture.h"

using Strings = std::vector<std::string>;

namespace {

const char kSoundPlay[] = "application/x-vnd.marcone-soundplay";

Strings ManyGenres(int count)
{
	Strings genres;
	for (int i = 0; i < count; i++)
		genres.push_back("Genre " + std::to_string(i));
	return genres;
}

struct BarState {
	float min, max, proportion, smallStep, largeStep;
};

}  // namespace

class WindowTest : public WindowFixture {
protected:
	// Copies the bar's values out under the window lock, so that callers can compare them after
	// the lock is released. The fields start at zero, which is what a caller sees if locking
	// fails.
	BarState Bar() const
	{
		BarState state{};
		Locked([&] {
			fWindow->scroll_bar->GetRange(&state.min, &state.max);
			state.proportion = fWindow->scroll_bar->Proportion();
			fWindow->scroll_bar->GetSteps(&state.smallStep, &state.largeStep);
		});
		return state;
	}

	BRect Frame() const
	{
		BRect frame;
		Locked([&] { frame = fWindow->Frame(); });
		return frame;
	}
};

TEST_F(WindowTest, LaysOutOneBoxPerGenreAndTheControlStrip)
{
	Open({"Rock", "Blues", "Jazz"});
	// Construction prints one line per genre in the order given; Open captured that text before
	// showing the window.
	EXPECT_EQ("genre: Rock\ngenre: Blues\ngenre: Jazz\n", fConstruction);
	Locked([&] {
		AC_window* w = fWindow;
		EXPECT_STREQ("Velorin", w->Title());
		EXPECT_EQ(B_TITLED_WINDOW, w->Type());
		EXPECT_EQ(uint32(B_NOT_H_RESIZABLE), w->Flags());
		// Built 480 high, then held to the size limits (the minimum wins over 60 + 60).
		EXPECT_EQ(BPoint(100, 100), w->Frame().LeftTop());
		EXPECT_EQ(195, w->Frame().Width());
		// Rows are 20 high, so three of them end at 3 * 20 = 60 and the last one starts at 40.
		EXPECT_EQ(60, w->list_bottom);
		EXPECT_EQ(40, w->row_top);

		ASSERT_EQ(3u, w->genre_boxes.size());
		const char* labels[] = {"Rock", "Blues", "Jazz"};
		for (int32 k = 0; k < 3; k++) {
			BCheckBox* box = Box(k);
			EXPECT_EQ(BRect(10, 20 * k, 110, 20 * k + 20), box->Frame()) << k;
			EXPECT_STREQ("genre", box->Name());
			EXPECT_STREQ(labels[k], box->Label());
			// A box's message code is simply its index, which ties a click on the box back to its
			// genre.
			EXPECT_EQ(uint32(k), box->Message()->what);
			EXPECT_EQ(uint32(0x1212), box->ResizingMode());
			EXPECT_EQ(uint32(0x22000000), box->Flags());
			EXPECT_EQ(0, box->Value());
			// Child order has to match the order of genre_boxes, as both are indexed by the same
			// k.
			EXPECT_EQ(w->genres_view, box->Parent());
			EXPECT_EQ(box, w->genres_view->ChildAt(k));
		}
		EXPECT_STREQ("genres", w->genres_view->Name());
		EXPECT_EQ(uint32(0x1234), w->genres_view->ResizingMode());
		// As high as its boxes, whatever the window's height did to it.
		EXPECT_EQ(180, w->genres_view->Bounds().Width());
		// The window is taller than the list needs here, yet the view keeps 3 * 20 = 60 and does
		// not grow to fill the space.
		EXPECT_EQ(60, w->genres_view->Bounds().Height());
		EXPECT_STREQ("buttons", w->buttons_view->Name());
		EXPECT_EQ(uint32(0x3232), w->buttons_view->ResizingMode());
		rgb_color color = w->buttons_view->ViewColor();
		EXPECT_EQ(216, color.red);
		EXPECT_EQ(216, color.green);
		EXPECT_EQ(216, color.blue);

		// The strip, in the order added.
		const struct {
			const char* name;
			BRect frame;
			const char* label;
			uint32 command;
		} kStrip[] = {
			{"tick", BRect(10, 2, 40, 17), "*", 'invt'},
			{"live", BRect(140, 2, 190, 17), "Live", 'live'},
			{"query", BRect(5, 25, 55, 45), "Query", 'quer'},
			{"playlist", BRect(63, 25, 123, 45), "Playlist", 'list'},
			{"play", BRect(135, 25, 185, 45), "Play", 'play'},
		};
		// Five controls are checked in the loop by their child index; the sixth child is the
		// player field, which is checked separately because it is no BControl in this table.
		ASSERT_EQ(6, w->buttons_view->CountChildren());
		for (int32 i = 0; i < 5; i++) {
			BControl* control = dynamic_cast<BControl*>(w->buttons_view->ChildAt(i));
			ASSERT_NE(nullptr, control) << i;
			EXPECT_STREQ(kStrip[i].name, control->Name());
			EXPECT_EQ(kStrip[i].frame, control->Frame()) << kStrip[i].name;
			EXPECT_STREQ(kStrip[i].label, control->Label());
			EXPECT_EQ(kStrip[i].command, control->Message()->what);
			EXPECT_EQ(uint32(0x1212), control->ResizingMode());
			EXPECT_EQ(uint32(0x22000000), control->Flags());
		}
		EXPECT_EQ(w->player_field, w->buttons_view->ChildAt(5));
		EXPECT_STREQ("PlayerField", w->player_field->Name());
		EXPECT_EQ(BRect(50, 2, 130, 22), w->player_field->Frame());
		EXPECT_EQ(0, w->player_field->Divider());
		EXPECT_STREQ("PlayerMenu", w->player_menu->Name());

		// The window's own children: the scroll view around the list, then the strip.
		ASSERT_EQ(2, w->CountChildren());
		EXPECT_EQ(w->scroll_view, w->ChildAt(0));
		EXPECT_EQ(w->buttons_view, w->ChildAt(1));
		EXPECT_STREQ("scroll-view", w->scroll_view->Name());
		EXPECT_NE(nullptr, w->scroll_bar);
		EXPECT_EQ(w->genres_view->ScrollBar(B_VERTICAL), w->scroll_bar);
		EXPECT_EQ(nullptr, w->genres_view->ScrollBar(B_HORIZONTAL));
		EXPECT_EQ(w->play_button, w->DefaultButton());
	});
}

TEST_F(WindowTest, WithoutSettingsEverythingStartsAtItsDefault)
{
	Open({"Rock", "Blues"});
	Locked([&] {
		AC_window* w = fWindow;
		EXPECT_EQ(0, Box(0)->Value());
		EXPECT_EQ(0, Box(1)->Value());
		EXPECT_EQ(0, w->tick_box->Value());
		EXPECT_EQ(0, w->live_box->Value());
		// Player is an index into the menu below, so 2 means SoundPlay, the item expected to carry
		// the mark.
		EXPECT_EQ(2, w->player);
		ASSERT_EQ(4, w->player_menu->CountItems());
		const char* labels[] = {"CL-Amp", "MediaPlayer", "SoundPlay", "SoundRecorder"};
		const uint32 commands[] = {'clmp', 'mdpl', 'sdpl', 'sdrc'};
		for (int32 i = 0; i < 4; i++) {
			EXPECT_STREQ(labels[i], w->player_menu->ItemAt(i)->Label());
			EXPECT_EQ(commands[i], w->player_menu->ItemAt(i)->Message()->what);
			EXPECT_EQ(i == 2, w->player_menu->ItemAt(i)->IsMarked()) << i;
		}
		// The field must show the marked item's label, which is separate state from the mark
		// itself.
		EXPECT_STREQ("SoundPlay", bekit::KitInspector::ShownLabel(w->player_field));
		EXPECT_TRUE(w->query_button->IsEnabled());
		EXPECT_TRUE(w->playlist_button->IsEnabled());
		EXPECT_TRUE(w->play_button->IsEnabled());
		EXPECT_EQ(0, w->scroll_bar->Value());
	});
}

// Runs one window per case. WriteSettings erases the old file each time, so nothing saved when the
// previous window closed can leak into the next case.
TEST_F(WindowTest, SettingsChooseThePlayerAndTheTicks)
{
	const struct {
		const char* what;
		std::function<void(BMessage&)> fill;
		// The value the window ends up holding. A number outside the four menu items is kept as it
		// is: 7 stays 7 and -1 stays -1, with no item marked. A field of the wrong type is
		// ignored, which leaves the default 2.
		int8 player;
		int32 marked;  // -1: none
		// False for MediaPlayer (1) and SoundRecorder (3); the out-of-range values leave the
		// button enabled.
		bool playlistEnabled;
		// Expected value of the tick-all box and of both genre boxes, since the one saved flag
		// sets them all.
		int32 ticked;
	} kCases[] = {
		{"MediaPlayer", [](BMessage& m) { m.AddInt8("player", 1); }, 1, 1, false, 0},
		{"SoundRecorder", [](BMessage& m) { m.AddInt8("player", 3); }, 3, 3, false, 0},
		{"CL-Amp", [](BMessage& m) { m.AddInt8("player", 0); }, 0, 0, true, 0},
		{"outside the table", [](BMessage& m) { m.AddInt8("player", 7); }, 7, -1, true, 0},
		{"negative", [](BMessage& m) { m.AddInt8("player", -1); }, -1, -1, true, 0},
		{"another type", [](BMessage& m) { m.AddInt32("player", 1); }, 2, 2, true, 0},
		{"ticked", [](BMessage& m) { m.AddBool("ticked", true); }, 2, 2, true, 1},
		{"ticked of another type", [](BMessage& m) { m.AddInt32("ticked", 1); }, 2, 2, true, 0},
		{"live", [](BMessage& m) { m.AddBool("live", true); }, 2, 2, true, 0},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.what);
		BMessage settings;
		c.fill(settings);
		WriteSettings(settings);
		Open({"Rock", "Blues"});
		Locked([&] {
			AC_window* w = fWindow;
			EXPECT_EQ(c.player, w->player);
			EXPECT_EQ(c.marked, w->player_menu->FindMarkedIndex());
			EXPECT_EQ(c.playlistEnabled, w->playlist_button->IsEnabled());
			EXPECT_TRUE(w->play_button->IsEnabled());
			EXPECT_EQ(c.ticked, Box(0)->Value());
			EXPECT_EQ(c.ticked, Box(1)->Value());
			EXPECT_EQ(c.ticked, w->tick_box->Value());
			// FindBool leaves this false when the case has no such field, so the cases without
			// "live" expect an unticked box.
			bool live = false;
			settings.FindBool("live", &live);
			EXPECT_EQ(live ? 1 : 0, w->live_box->Value());
		});
		// An index with no menu item has no signature to send, so the field must be absent
		// altogether and not an empty string.
		if (c.player == 7) {
			// Commands go out without a player signature.
			ClickView(fWindow->play_button);
			BMessage play = NextCommand();
			EXPECT_EQ(uint32('play'), play.what);
			EXPECT_FALSE(play.HasString("playerAppSig"));
		}
		Close();
	}
}

TEST_F(WindowTest, PlayPostsTheTickedGenresInBoxOrderWithThePlayer)
{
	Open({"Rock", "Pop", "Jazz", "Blues"});
	// Ticked in reverse order, by clicking.
	ClickView(Box(3));
	// Box 3 was ticked first, so a message built in click order would list Blues before Rock. The
	// expected one lists Rock first, which shows that the boxes are walked by index.
	ClickView(Box(0));
	Locked([&] {
		EXPECT_EQ(1, Box(0)->Value());
		EXPECT_EQ(0, Box(1)->Value());
		EXPECT_EQ(1, Box(3)->Value());
	});
	// A genre box only prints its message.
	EXPECT_EQ(0u, PendingCommands());

	// Capturing starts after the genre clicks, because each of those prints its own message and
	// would spoil the exact comparison below.
	ConsoleCapture capture;
	ClickView(fWindow->play_button);
	BMessage play = NextCommand();
	std::string console = capture.Take();

	BMessage expected('play');
	expected.AddString("playerAppSig", kSoundPlay);
	expected.AddString("genre", "Rock");
	expected.AddString("genre", "Blues");
	// Compares the whole message, so an additional field or a different order of the genres would
	// fail as well.
	EXPECT_TRUE(expected.bekit_Equals(play)) << Dump(play);
	EXPECT_EQ("GetPlayer()\n" + Dump(expected), console);
	EXPECT_EQ(0u, PendingCommands());
}

TEST_F(WindowTest, QueryPostsOnlyTheGenresAndPlaylistThePlayerToo)
{
	Open({"Rock", "Blues"});
	ConsoleCapture capture;
	ClickView(fWindow->query_button);
	BMessage query = NextCommand();
	std::string console = capture.Take();
	// With nothing ticked the command carries no genre field, and it carries no player signature
	// even though SoundPlay is chosen.
	EXPECT_TRUE(BMessage('quer').bekit_Equals(query)) << Dump(query);
	EXPECT_EQ("Query selected.\n" + Dump(query), console);

	// SetValue changes the box without invoking it, so nothing is posted or printed for this tick.
	Locked([&] { Box(1)->SetValue(1); });
	fWindow->PostMessage('clmp');
	// The player choice is handled on the window's thread; waiting here makes sure it has taken
	// effect before the click asks for the signature.
	Idle();
	ClickView(fWindow->playlist_button);
	BMessage list = NextCommand();
	BMessage expected('list');
	expected.AddString("playerAppSig", "application/x-vnd.ClaesL-CLAmp");
	expected.AddString("genre", "Blues");
	EXPECT_TRUE(expected.bekit_Equals(list)) << Dump(list);
}

TEST_F(WindowTest, TickAllInvertsEveryGenreBox)
{
	Open({"A", "B", "C"});
	Locked([&] {
		// Starts from a mixed state, 1 0 1, which must become 0 1 0. If the control merely copied
		// its own value to the boxes, the result would be 1 1 1.
		Box(0)->SetValue(1);
		Box(2)->SetValue(1);
	});
	ClickView(fWindow->tick_box);
	Locked([&] {
		EXPECT_EQ(1, fWindow->tick_box->Value());
		EXPECT_EQ(0, Box(0)->Value());
		EXPECT_EQ(1, Box(1)->Value());
		EXPECT_EQ(0, Box(2)->Value());
	});
	EXPECT_EQ(0u, PendingCommands());
}

// 'strt' disables Playlist and Play and leaves Query alone; 'stop' enables Play again, but
// Playlist only if the chosen player takes playlists. The loop checks that for the four players in
// turn.
TEST_F(WindowTest, StartAndStopFollowThePlayer)
{
	Open({"Rock"});
	const struct {
		uint32 choice;
		bool playlistAfterStop;
	} kPlayers[] = {{'clmp', true}, {'mdpl', false}, {'sdpl', true}, {'sdrc', false}};
	for (const auto& p : kPlayers) {
		// Both messages go to the same window and are handled in the order posted, so the player
		// is already chosen when 'strt' arrives.
		fWindow->PostMessage(p.choice);
		fWindow->PostMessage('strt');
		Idle();
		Locked([&] {
			EXPECT_FALSE(fWindow->playlist_button->IsEnabled());
			EXPECT_FALSE(fWindow->play_button->IsEnabled());
			EXPECT_TRUE(fWindow->query_button->IsEnabled());
		});
		fWindow->PostMessage('stop');
		Idle();
		Locked([&] {
			EXPECT_EQ(p.playlistAfterStop, fWindow->playlist_button->IsEnabled()) << p.choice;
			EXPECT_TRUE(fWindow->play_button->IsEnabled());
		});
	}
	// A choice while a command runs acts at once.
	fWindow->PostMessage('strt');
	// The loop left SoundRecorder chosen, with Playlist disabled. Choosing CL-Amp enables Playlist
	// immediately although 'strt' is still in force, while Play stays disabled because no 'stop'
	// has come.
	fWindow->PostMessage('clmp');
	Idle();
	Locked([&] {
		EXPECT_EQ(0, fWindow->player);
		EXPECT_TRUE(fWindow->playlist_button->IsEnabled());
		EXPECT_FALSE(fWindow->play_button->IsEnabled());
	});
}

TEST_F(WindowTest, UnknownMessagesAreOnlyPrinted)
{
	Open({"Rock"});
	ConsoleCapture capture;
	ClickView(fWindow->live_box);
	BMessage other('zzzz');
	other.AddInt32("n", 5);
	fWindow->PostMessage(&other);
	Idle();
	// The live box has no handling of its own at click time, so its message is printed like the
	// unknown one. The two dumps follow in the order sent, with nothing between them.
	EXPECT_EQ(Dump(BMessage('live')) + Dump(other), capture.Take());
	EXPECT_EQ(0u, PendingCommands());
	Locked([&] { EXPECT_EQ(1, fWindow->live_box->Value()); });
}

TEST_F(WindowTest, NoGenresNoticeAppearsOnceAtTheFirstActivation)
{
	// The notice comes up while Open is still waiting for the window to become idle, so another
	// thread has to press the button. It is joined before the trace is read.
	std::thread answer([] { EXPECT_TRUE(bekit::uitest::AnswerAlert(0)); });
	Open({});
	answer.join();
	Idle();
	std::vector<std::string> alerts = Trace("\"alert\"");
	ASSERT_EQ(1u, alerts.size());
	const char kNotice[] =
		"Velorin could not find any genres.\n\nThis could be caused by..\n"
		"1. There are no MP3 files to check for genre.\n"
		"2. There are MP3 files, but Audio:Genre attributes are not indexed.\n\n"
		"Cure:\nMake sure you've got a couple of MP3 files.\n('MPEG Audio file' or 'mpeg')\n"
		"Then run Tagwright, to create attributes and make them indexed.";
	// The comma after the quoted string makes this a match on the entire text: words added at the
	// end of the notice would fail it.
	EXPECT_NE(std::string::npos, alerts[0].find("\"text\":" + bekit::JsonString(kNotice) + ","))
		<< alerts[0];
	EXPECT_NE(std::string::npos, alerts[0].find("\"type\":4"));
	EXPECT_NE(std::string::npos, alerts[0].find("[\"Ok\"]"));
	Locked([&] {
		// The notice clears this flag, which is why the second activation below shows nothing.
		// With no rows, the list ends at 0.
		EXPECT_EQ(0, fWindow->first_activation);
		EXPECT_EQ(0, fWindow->list_bottom);
	});

	// Deactivating first makes the next call a real change of activation; the count of alerts must
	// still be one.
	fWindow->Activate(false);
	fWindow->Activate(true);
	Idle();
	EXPECT_EQ(1u, Trace("\"alert\"").size());
}

TEST_F(WindowTest, WindowWithGenresShowsNoNotice)
{
	Open({"Rock"});
	fWindow->Activate(false);
	fWindow->Activate(true);
	Idle();
	EXPECT_TRUE(Trace("\"alert\"").empty());
	// The flag is cleared along with the notice and not by activation itself, so a window with
	// genres keeps it at 1.
	Locked([&] { EXPECT_EQ(1, fWindow->first_activation); });
}

TEST_F(WindowTest, AboutShowsTheVersionAndCredits)
{
	Open({"Rock"});
	// Posting returns at once, so this thread is free to answer the alert and needs no helper
	// thread.
	fWindow->PostMessage('abou');
	EXPECT_TRUE(bekit::uitest::AnswerAlert(0));
	Idle();
	std::vector<std::string> alerts = Trace("\"alert\"");
	ASSERT_EQ(1u, alerts.size());
	EXPECT_NE(std::string::npos, alerts[0].find("\"text\":\"Velorin v1.0\\n\\n"));
	EXPECT_NE(std::string::npos, alerts[0].find("\"type\":1"));
	EXPECT_NE(std::string::npos, alerts[0].find("\"buttons\":[\"Ok\"]"));
}

TEST_F(WindowTest, ScrollBarAndSizeFollowTheList)
{
	Open(ManyGenres(30));
	// The width is 295 - 100 = 195 and the height 580 - 100 = 480. The strip takes 60 of that,
	// which leaves 420 for a list of 30 * 20 = 600.
	EXPECT_EQ(BRect(100, 100, 295, 580), Frame());
	BarState bar = Bar();
	EXPECT_EQ(0, bar.min);
	// The range is the hidden part, 600 - 420 = 180; the proportion is 420 / 600 = 0.7, and a
	// large step is the visible 420.
	EXPECT_EQ(180, bar.max);
	EXPECT_FLOAT_EQ(0.7f, bar.proportion);
	EXPECT_EQ(10, bar.smallStep);
	EXPECT_EQ(420, bar.largeStep);
	float minW, maxW, minH, maxH;
	Locked([&] { fWindow->GetSizeLimits(&minW, &maxW, &minH, &maxH); });
	EXPECT_EQ(195, minW);
	EXPECT_EQ(195, maxW);
	EXPECT_EQ(160, minH);
	// The tallest useful window is the list plus the strip, 600 + 60 = 660. Equal minimum and
	// maximum widths fix the width.
	EXPECT_EQ(660, maxH);

	// Now 300 - 60 = 240 is visible, so the range grows to 600 - 240 = 360 and the proportion
	// falls to 240 / 600 = 0.4.
	Locked([&] { fWindow->ResizeTo(195, 300); });
	Idle();
	bar = Bar();
	EXPECT_EQ(360, bar.max);
	EXPECT_FLOAT_EQ(0.4f, bar.proportion);
	EXPECT_EQ(10, bar.smallStep);
	EXPECT_EQ(240, bar.largeStep);

	// Zoom fits the height to the list, never beyond what is proposed; nothing moves.
	const struct {
		float proposed;
		float height;
	} kZooms[] = {{800, 660}, {500, 500}};
	for (const auto& z : kZooms) {
		// Proposes another origin and a width of 400, both of which must be ignored. For the
		// height, 800 is cut to the 660 the list needs, while 500 is less than that and is taken
		// as it is.
		Locked([&] { fWindow->Zoom(BPoint(0, 0), 400, z.proposed); });
		Idle();
		BRect frame = Frame();
		EXPECT_EQ(BPoint(100, 100), frame.LeftTop()) << z.proposed;
		EXPECT_EQ(195, frame.Width());
		EXPECT_EQ(z.height, frame.Height()) << z.proposed;
		EXPECT_EQ(z.height - 60, Bar().largeStep);
		// Zooming changes how much of the list is visible, never the height of the list view.
		Locked([&] { EXPECT_EQ(600, fWindow->genres_view->Bounds().Height()); });
	}
}

TEST_F(WindowTest, AShortOrEmptyListDoesNotScroll)
{
	for (int count : {3, 0}) {
		SCOPED_TRACE(count);
		if (count == 0) {
			// The no-genres notice comes with the empty list.
			std::thread answer([] { bekit::uitest::AnswerAlert(0); });
			Open({});
			answer.join();
		} else
			Open(ManyGenres(count));
		BarState bar = Bar();
		// The minimum height of 160 leaves 100 for the list, more than the 60 that three rows
		// take, so nothing is hidden and the whole range is visible.
		EXPECT_EQ(0, bar.max);
		EXPECT_EQ(1, bar.proportion);
		float minW, maxW, minH, maxH;
		Locked([&] { fWindow->GetSizeLimits(&minW, &maxW, &minH, &maxH); });
		EXPECT_EQ(160, minH);
		// This gives 120 for three rows and 60 for none, both below the minimum of 160. The two
		// limits are reported as they are, with the maximum under the minimum.
		EXPECT_EQ(float(20 * count + 60), maxH);
		Close();
	}
}

TEST_F(WindowTest, ClosingSavesWhatTheNextWindowRestores)
{
	BMessage saved;
	saved.AddRect("winrect", BRect(50, 60, 245, 400));
	// A valid position for this frame: 400 - 60 = 340 high leaves 280 visible, so the bar runs to
	// 600 - 280 = 320.
	saved.AddFloat("scrollbar", 100);
	WriteSettings(saved);
	Open(ManyGenres(30));
	EXPECT_EQ(BRect(50, 60, 245, 400), Frame());
	Locked([&] { EXPECT_EQ(100, fWindow->scroll_bar->Value()); });
	EXPECT_EQ(280, Bar().largeStep);

	// Change everything the file keeps, through the controls where there are some.
	ClickView(fWindow->live_box);
	ClickView(fWindow->tick_box);
	fWindow->PostMessage('sdrc');
	Locked([&] {
		fWindow->MoveTo(70, 80);
		fWindow->ResizeTo(195, 350);
		// Set after the resize, whose height of 350 leaves 290 visible and a range of 310, so 150
		// is within it.
		fWindow->scroll_bar->SetValue(150);
	});
	// The player choice is only posted, so it has to be handled before Close saves the state.
	Idle();
	Close();

	Open(ManyGenres(30));
	EXPECT_EQ(BRect(70, 80, 265, 430), Frame());
	Locked([&] {
		AC_window* w = fWindow;
		EXPECT_EQ(150, w->scroll_bar->Value());
		EXPECT_EQ(1, w->live_box->Value());
		EXPECT_EQ(1, w->tick_box->Value());
		// Single ticks are not kept: every box takes the tick-all state.
		for (int32 i = 0; i < 30; i++)
			EXPECT_EQ(1, Box(i)->Value()) << i;
		EXPECT_EQ(3, w->player);
		EXPECT_EQ(3, w->player_menu->FindMarkedIndex());
		EXPECT_FALSE(w->playlist_button->IsEnabled());
	});
}

TEST_F(WindowTest, WithoutASettingsDirectoryTheWindowStillCloses)
{
	// Set before the window opens, so that both loading and saving meet a directory that does not
	// exist. Closing must get through without creating it.
	setenv("XDG_CONFIG_HOME", (fHome.Root() + "/missing").c_str(), 1);
	Open({"Rock"});
	Close();
	EXPECT_FALSE(std::filesystem::exists(fHome.Root() + "/missing"));
}

TEST_F(WindowTest, ThePlayerMenuChoosesByInput)
{
	Open({"Rock"});
	// From the marked SoundPlay: one down is SoundRecorder, which takes no playlists.
	ASSERT_TRUE(bekit::uitest::Click(fWindow, "PlayerField"));
	Idle();
	// The menu opens at the marked item, index 2, so one step down reaches index 3. Enter then
	// picks it.
	ASSERT_TRUE(bekit::uitest::PressKey(fWindow, B_DOWN_ARROW));
	ASSERT_TRUE(bekit::uitest::PressKey(fWindow, B_ENTER));
	Idle();
	// The label is read through the input helper and the state below through the members, so both
	// the picture and the stored player must have changed.
	EXPECT_EQ("SoundRecorder", bekit::uitest::MenuFieldLabel(fWindow, "PlayerField"));
	Locked([&] {
		EXPECT_EQ(3, fWindow->player);
		EXPECT_EQ(3, fWindow->player_menu->FindMarkedIndex());
		EXPECT_FALSE(fWindow->playlist_button->IsEnabled());
	});

	// Three up is CL-Amp, which does.
	ASSERT_TRUE(bekit::uitest::Click(fWindow, "PlayerField"));
	Idle();
	// The mark is now at index 3, so three steps up reach index 0.
	for (int i = 0; i < 3; i++)
		ASSERT_TRUE(bekit::uitest::PressKey(fWindow, B_UP_ARROW));
	ASSERT_TRUE(bekit::uitest::PressKey(fWindow, B_ENTER));
	Idle();
	EXPECT_EQ("CL-Amp", bekit::uitest::MenuFieldLabel(fWindow, "PlayerField"));
	Locked([&] {
		EXPECT_EQ(0, fWindow->player);
		EXPECT_TRUE(fWindow->playlist_button->IsEnabled());
	});

	// Enter on the window presses the default button, Play.
	ASSERT_TRUE(bekit::uitest::PressKey(fWindow, B_ENTER));
	// The signature must be that of the player just picked from the menu, which shows that the
	// choice reaches the command.
	BMessage play = NextCommand();
	EXPECT_EQ(uint32('play'), play.what);
	const char* signature = nullptr;
	EXPECT_EQ(B_OK, play.FindString("playerAppSig", &signature));
	EXPECT_STREQ("application/x-vnd.ClaesL-CLAmp", signature);
}
