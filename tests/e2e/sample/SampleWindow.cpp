/*
 * Puts a check box, a default button and a menu field on one panel and turns each message the
 * window handles into one line on stdout. The constructor gives the controls and menu items
 * four-character codes, which MessageReceived unpacks again for printing.
 */
#include "SampleWindow.h"

#include <Button.h>
#include <CheckBox.h>
#include <Control.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>

#include <cstdio>

SampleWindow::SampleWindow()
	: BWindow(BRect(100, 100, 339, 219), "Kit Sample", B_TITLED_WINDOW, B_NOT_ZOOMABLE)
{
	BView* panel = new BView(Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
	panel->SetViewColor(216, 216, 216);
	AddChild(panel);
	panel->AddChild(new BCheckBox(BRect(10, 10, 110, 30), "tick", "Tick me", new BMessage('tick')));
	BButton* press = new BButton(BRect(130, 10, 220, 34), "press", "Press", new BMessage('pres'));
	panel->AddChild(press);
	BMenu* menu = new BMenu("choices");
	menu->SetLabelFromMarked(true);
	menu->AddItem(new BMenuItem("One", new BMessage('one ')));
	menu->AddItem(new BMenuItem("Two", new BMessage('two ')));
	menu->AddItem(new BMenuItem("Three", new BMessage('thre')));
	// Indexes start at 0, so the field opens showing Two.
	menu->ItemAt(1)->SetMarked(true);
	BMenuField* field = new BMenuField(BRect(10, 50, 150, 72), "field", "Player:", menu);
	field->SetDivider(50);
	panel->AddChild(field);
	SetDefaultButton(press);
}

void SampleWindow::MessageReceived(BMessage* message)
{
	// The high byte comes first, so 'one ' prints with its trailing space.
	char code[5] = {char(message->what >> 24), char(message->what >> 16), char(message->what >> 8),
		char(message->what), '\0'};
	if (message->what == 'tick') {
		BView* box = FindView("tick");
		std::printf("got '%s' value=%d\n", code, int(static_cast<BControl*>(box)->Value()));
	} else {
		std::printf("got '%s'\n", code);
	}
	// Piped output is block-buffered, so a waiting reader would not see the line yet.
	std::fflush(stdout);
}
