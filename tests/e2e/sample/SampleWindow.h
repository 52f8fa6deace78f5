// A small window with a check box, a default button and a menu field; it prints every
// message it receives, so that an end-to-end test can check what real clicks did.
#pragma once

#include <Window.h>

class SampleWindow : public BWindow {
public:
	SampleWindow();
	void MessageReceived(BMessage* message) override;
};
