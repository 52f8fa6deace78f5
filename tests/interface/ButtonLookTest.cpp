// Where a button's label stands on its face, measured in the pixels the headless display drew.
#include "KitFixture.h"

#include <Button.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Free rows and columns between the face's edge and the label's ink on each side.
struct Margins {
	int left = -1;
	int right = -1;
	int top = -1;
	int bottom = -1;
};

class ButtonLookTest : public KitTest {
protected:
	void SetUp() override
	{
		KitTest::SetUp();
		Open(new RecordingWindow(BRect(100, 100, 299, 199)));
		fButton = new BButton(fFrame, "button", "", new BMessage('push'));
		Add(fButton);
	}

	// The label's ink: where the button with `label` differs from the same button without one.
	Margins Measure(const char* label)
	{
		fWindow->Lock();
		fButton->SetLabel("");
		fWindow->Unlock();
		std::vector<uint32> blank = Pixels(fWindow, fFrame);
		fWindow->Lock();
		fButton->SetLabel(label);
		fWindow->Unlock();
		std::vector<uint32> shown = Pixels(fWindow, fFrame);
		int width = fFrame.IntegerWidth() + 1, height = fFrame.IntegerHeight() + 1;
		int left = width, right = -1, top = height, bottom = -1;
		for (int y = 0; y < height && shown.size() == blank.size(); y++) {
			for (int x = 0; x < width; x++) {
				if (shown[size_t(y * width + x)] != blank[size_t(y * width + x)]) {
					left = std::min(left, x);
					right = std::max(right, x);
					top = std::min(top, y);
					bottom = std::max(bottom, y);
				}
			}
		}
		if (right < 0)
			return Margins{};
		return Margins{left, width - 1 - right, top, height - 1 - bottom};
	}

	// The size of Velorin's Playlist button.
	BRect fFrame{20, 30, 80, 50};
	BButton* fButton = nullptr;
};

}  // namespace

// Centred across, give or take the glyphs' side bearings; down, the text's ascent and descent
// centred on the face, so that no label sits on the bottom border.
TEST_F(ButtonLookTest, TheLabelIsCentredOnTheFace)
{
	font_height height;
	fWindow->Lock();
	fButton->GetFontHeight(&height);
	fWindow->Unlock();
	// The baseline is the row below the ink of a label that has no descender.
	Margins flat = Measure("OK");
	ASSERT_GE(flat.left, 0) << "nothing drawn";
	float baseline = fFrame.IntegerHeight() + 1 - flat.bottom;
	float above = baseline - height.ascent;
	float below = fFrame.IntegerHeight() + 1 - (baseline + height.descent);
	EXPECT_LE(std::abs(above - below), 1) << above << " above the text, " << below << " below";
	for (const char* label : {"Play", "Playlist", "Query", "OK", "Cancel", "W"}) {
		SCOPED_TRACE(label);
		Margins m = Measure(label);
		ASSERT_GE(m.left, 0) << "nothing drawn";
		EXPECT_LE(std::abs(m.left - m.right), 2) << m.left << " left, " << m.right << " right";
		EXPECT_GE(m.bottom, 3) << "on the bottom border";
	}
}
