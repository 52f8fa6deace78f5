// The program's one window: a scrolling column of genre check boxes above a control strip
// (tick-all, Live, the player menu and the Query, Playlist and Play buttons).
#pragma once

#include <vector>

#include <String.h>
#include <SupportDefs.h>
#include <Window.h>

class BButton;
class BCheckBox;
class BMenu;
class BMenuField;
class BMessage;
class BScrollBar;
class BScrollView;
class BView;

class AC_window : public BWindow {
public:
	// Reads the genre names during construction only.
	explicit AC_window(const std::vector<BString>& genres);
	virtual ~AC_window();

	virtual void MessageReceived(BMessage* message) override;
	// Saves the settings file, then closes the window.
	virtual void Quit() override;
	virtual void FrameResized(float width, float height) override;
	virtual void Zoom(BPoint origin, float width, float height) override;
	virtual void WindowActivated(bool active) override;

	// Adds the chosen player's signature ("playerAppSig") when it is one of the table.
	void GetPlayer(BMessage* message);
	// Adds the label of every ticked genre box ("genre"), in box order, and dumps the message.
	void GetSelectedGenres(BMessage* message);

	// One box per genre, in list order; genres_view owns them.
	std::vector<BCheckBox*> genre_boxes;
	int32 row_left;
	int32 row_top;
	int32 row_right;
	int32 list_bottom;
	BView* genres_view;
	BView* buttons_view;
	BScrollView* scroll_view;
	BScrollBar* scroll_bar;
	BCheckBox* tick_box;
	BCheckBox* live_box;
	BButton* query_button;
	BButton* playlist_button;
	BButton* play_button;
	BMenuField* player_field;
	BMenu* player_menu;
	uint8 first_activation;
	int8 player;

private:
	// Range, proportion and steps of the scroll bar for a visible list height.
	void SetScrollBarFor(float visible);
};
