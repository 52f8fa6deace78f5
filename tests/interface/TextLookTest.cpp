// Text in any script as the headless display draws it, and a window at scale 2: what a person
// reading the labels sees, measured in the pixels.
#include "KitFixture.h"

#include <Button.h>
#include <CheckBox.h>
#include <ListView.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringItem.h>

#include <UiTest.h>

#include "DisplayScale.h"
#include "TextRenderer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A genre name of 200 characters.
std::string LongGenre()
{
	std::string text;
	while (text.size() < 200)
		text += "Progressive Psychedelic Space ";
	return text.substr(0, 200);
}

struct Script {
	const char* name;
	std::string text;
};

const std::vector<Script>& Scripts()
{
	static const std::vector<Script> scripts = {
		{"Latin with accents", "Música Popular Brasileira, Chanson française, Ça ira"},
		{"Cyrillic", "Русский рок"},
		{"Greek", "Ελληνική μουσική"},
		{"Hebrew", "מוזיקה ישראלית"},
		{"Arabic", "موسيقى عربية"},
		{"Devanagari", "हिंदी पॉप"},
		{"Japanese", "日本のロック"},
		{"Korean", "한국 록"},
		{"Chinese", "中国摇滚"},
		{"emoji", "🎸 Guitar"},
		{"200 characters", LongGenre()},
	};
	return scripts;
}

// The ink's bounding box: where `shown` differs from `blank` (both `width` wide).
struct Ink {
	int left = -1, top = -1, right = -1, bottom = -1;
	bool Empty() const { return right < 0; }
};

Ink InkOf(const std::vector<uint32>& shown, const std::vector<uint32>& blank, int width)
{
	Ink ink;
	if (shown.size() != blank.size() || width <= 0)
		return ink;
	int height = int(shown.size()) / width;
	ink.left = width;
	ink.top = height;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			if (shown[size_t(y * width + x)] == blank[size_t(y * width + x)])
				continue;
			ink.left = std::min(ink.left, x);
			ink.right = std::max(ink.right, x);
			ink.top = std::min(ink.top, y);
			ink.bottom = std::max(ink.bottom, y);
		}
	}
	return ink;
}

class TextLookTest : public KitTest {
protected:
	void SetUp() override
	{
		KitTest::SetUp();
		Open(new RecordingWindow(BRect(100, 100, 299, 199)));
		// A genre row of the program's window: 100 wide.
		fBox = new BCheckBox(fFrame, "genre", "", new BMessage('gnre'));
		Add(fBox);
	}

	std::vector<uint32> Drawn(const std::string& label)
	{
		fWindow->Lock();
		fBox->SetLabel(label.c_str());
		fWindow->Unlock();
		return Pixels(fWindow, fFrame);
	}

	BRect fFrame{10, 20, 110, 40};
	BCheckBox* fBox = nullptr;
};

}  // namespace

// Every character has a glyph in some installed font (no boxes), each label is drawn, and one
// too long for its row ends in an ellipsis inside the row rather than in half a letter.
TEST_F(TextLookTest, EveryScriptIsDrawnWithoutMissingGlyphsAndALongLabelEndsInAnEllipsis)
{
	bekit::TextRenderer& text = bekit::TextRenderer::Get();
	std::vector<uint32> blank = Drawn("");
	int width = fFrame.IntegerWidth() + 1;
	for (const Script& script : Scripts()) {
		SCOPED_TRACE(script.name);
		for (float size : {12.0f, 24.0f}) {
			bekit::TextReport report = text.Inspect(script.text.c_str(), size);
			EXPECT_EQ(0, report.unknownGlyphs) << "drawn as boxes at " << size << " px";
			EXPECT_GT(report.width, 0);
		}
		Ink ink = InkOf(Drawn(script.text), blank, width);
		ASSERT_FALSE(ink.Empty()) << "nothing drawn";
		EXPECT_LE(ink.right, width - 1);
	}

	// The long one fills its row up to an ellipsis at the end.
	std::string genre = LongGenre();
	bekit::TextReport fitted = text.Inspect(genre.c_str(), 12, 80);
	EXPECT_TRUE(fitted.ellipsized);
	EXPECT_LE(fitted.width, 80);
	std::vector<uint32> shown = Drawn(genre);
	Ink ink = InkOf(shown, blank, width);
	EXPECT_GE(ink.right, width - 1 - 12) << "the row's end is left empty";
	// The last columns of ink are the ellipsis' dots, which sit on the baseline: a few rows
	// high, where a cut letter would show its stem.
	int top = fFrame.IntegerHeight() + 1, bottom = -1;
	for (int y = 0; y <= fFrame.IntegerHeight(); y++) {
		for (int x = ink.right - 1; x <= ink.right; x++) {
			if (shown[size_t(y * width + x)] != blank[size_t(y * width + x)]) {
				top = std::min(top, y);
				bottom = std::max(bottom, y);
			}
		}
	}
	EXPECT_LE(bottom - top, 2) << "the label ends in a letter, not an ellipsis";
	// The program's label is what it set.
	EXPECT_EQ(genre, fBox->Label());
}

// Arabic letters join (shaping) and an emoji keeps its own colours.
TEST_F(TextLookTest, ArabicIsJoinedAndEmojiAreInColour)
{
	std::vector<uint32> blank = Drawn("");
	// A zero-width non-joiner between the letters keeps them apart: their isolated forms.
	std::vector<uint32> joined = Drawn("عربية");
	std::vector<uint32> apart = Drawn("ع\u200cر\u200cب\u200cي\u200cة");
	EXPECT_NE(joined, apart) << "the letters are not joined";

	std::vector<uint32> emoji = Drawn("🎸");
	bool coloured = false;
	for (size_t i = 0; i < emoji.size(); i++) {
		uint32 p = emoji[i];
		int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
		if (p != blank[i] && (std::abs(r - g) > 40 || std::abs(g - b) > 40 || std::abs(r - b) > 40))
			coloured = true;
	}
	EXPECT_TRUE(coloured) << "the emoji is drawn in the text's colour only";
}

namespace {

// A window of the program's controls at a given scale.
struct ScaledWindow {
	RecordingWindow* window = nullptr;
	BButton* button = nullptr;
	BScrollBar* bar = nullptr;
	BRect arrows[2];
};

ScaledWindow OpenAt(float scale, const char* label)
{
	bekit::DisplayScale::Set(scale);
	ScaledWindow w;
	w.window = new RecordingWindow(BRect(100, 100, 299, 219), "Scaled");
	BView* list = new BView(BRect(0, 0, 120, 300), "list", B_FOLLOW_ALL, B_WILL_DRAW);
	for (int k = 0; k < 3; k++) {
		BCheckBox* box = new BCheckBox(BRect(10, 20 * k, 110, 20 * k + 20), "genre", "",
			new BMessage(uint32(k)));
		box->SetValue(k % 2);
		list->AddChild(box);
	}
	BScrollView* scroll =
		new BScrollView("scroll", list, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
	w.window->AddChild(scroll);
	w.bar = scroll->ScrollBar(B_VERTICAL);
	w.bar->SetRange(0, 200);
	w.bar->SetProportion(0.3f);
	w.button = new BButton(BRect(140, 20, 190, 40), "query", label, new BMessage('quer'));
	w.window->AddChild(w.button);
	w.window->Show();
	EXPECT_TRUE(bekit::uitest::WaitIdle(w.window));
	w.window->Lock();
	BRect bar = w.bar->ConvertToWindow(w.bar->Bounds());
	float a = bar.Width();
	w.arrows[0] = BRect(bar.left, bar.top, bar.right, bar.top + a);
	w.arrows[1] = BRect(bar.left, bar.bottom - a, bar.right, bar.bottom);
	w.window->Unlock();
	return w;
}

void Close(ScaledWindow& w)
{
	if (w.window->Lock())
		w.window->Quit();
}

}  // namespace

// At scale 2 every rectangle of the layout is the scale-1 one doubled: each logical pixel is a
// 2 x 2 block of the same colour (only the arrows' glyphs, drawn at the finer resolution,
// may differ), and text is rendered at the larger size rather than enlarged.
TEST(ScaleTest, AtScaleTwoTheLayoutIsDoubledAndTextIsDrawnAtTheLargerSize)
{
	TempHome home;
	ScaledWindow one = OpenAt(1, "");
	ScaledWindow two = OpenAt(2, "");
	BRect all(0, 0, 199, 119), doubled(0, 0, 399, 239);
	std::vector<uint32> small = Pixels(one.window, all), large = Pixels(two.window, doubled);
	ASSERT_EQ(size_t(200 * 120), small.size());
	ASSERT_EQ(size_t(400 * 240), large.size()) << "the window is not twice the size";
	int mismatches = 0;
	for (int y = 0; y < 120; y++) {
		for (int x = 0; x < 200; x++) {
			BPoint p{float(x), float(y)};
			if (one.arrows[0].InsetByCopy(3, 3).Contains(p)
				|| one.arrows[1].InsetByCopy(3, 3).Contains(p))
				continue;
			uint32 expected = small[size_t(y * 200 + x)];
			for (int dy = 0; dy < 2; dy++) {
				for (int dx = 0; dx < 2; dx++) {
					if (large[size_t((2 * y + dy) * 400 + 2 * x + dx)] != expected
						&& mismatches++ < 5)
						ADD_FAILURE() << "logical pixel (" << x << ", " << y
									  << ") differs at scale 2: " << std::hex << expected << " "
									  << large[size_t((2 * y + dy) * 400 + 2 * x + dx)] << std::dec;
				}
			}
		}
	}
	EXPECT_EQ(0, mismatches);

	// The same button with a label: its ink twice as large, where the doubled layout puts it,
	// and not the small text's pixels enlarged.
	BRect face(140, 20, 190, 40);
	BRect face2(280, 40, 381, 81);
	for (ScaledWindow* w : {&one, &two}) {
		w->window->Lock();
		w->button->SetLabel("Query");
		w->window->Unlock();
	}
	std::vector<uint32> labelled1 = Pixels(one.window, face), labelled2 = Pixels(two.window, face2);
	std::vector<uint32> blank1, blank2;
	for (int y = 20; y <= 40; y++)
		for (int x = 140; x <= 190; x++)
			blank1.push_back(small[size_t(y * 200 + x)]);
	for (int y = 40; y <= 81; y++)
		for (int x = 280; x <= 381; x++)
			blank2.push_back(large[size_t(y * 400 + x)]);
	Ink ink1 = InkOf(labelled1, blank1, 51), ink2 = InkOf(labelled2, blank2, 102);
	ASSERT_FALSE(ink1.Empty());
	ASSERT_FALSE(ink2.Empty());
	int w1 = ink1.right - ink1.left + 1, h1 = ink1.bottom - ink1.top + 1;
	int w2 = ink2.right - ink2.left + 1, h2 = ink2.bottom - ink2.top + 1;
	EXPECT_NEAR(2 * w1, w2, 4);
	EXPECT_NEAR(2 * h1, h2, 3);
	EXPECT_NEAR(2 * ink1.left, ink2.left, 3);
	EXPECT_NEAR(2 * ink1.top, ink2.top, 3);
	bool enlarged = true;
	for (int y = 0; y < 42 && enlarged; y++) {
		for (int x = 0; x < 102 && enlarged; x++) {
			if (labelled2[size_t(y * 102 + x)] != labelled1[size_t((y / 2) * 51 + x / 2)])
				enlarged = false;
		}
	}
	EXPECT_FALSE(enlarged) << "the text is the small one's pixels doubled";
	Close(one);
	Close(two);
	bekit::DisplayScale::Set(1);
}

// The rule that picks the scale, from what the desktop says.
TEST(ScaleTest, TheScaleComesFromBekitScaleThenGdkScaleThenXftDpi)
{
	struct Case {
		const char* bekit;
		const char* gdk;
		double dpi;
		float scale;
	} cases[] = {
		{nullptr, nullptr, 0, 1},
		{"2", nullptr, 0, 2},
		{"1.5", "2", 192, 1.5f},
		{nullptr, "2", 96, 2},
		{nullptr, "1.6", 0, 2},
		{nullptr, nullptr, 192, 2},
		{nullptr, nullptr, 144, 1.5f},
		{nullptr, nullptr, 120, 1.25f},
		{nullptr, nullptr, 110, 1.25f},
		{nullptr, nullptr, 72, 1},
		{"9", nullptr, 0, 4},
		{"big", nullptr, 192, 2},
		{"", "x", 0, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.bekit ? c.bekit : "-") + " " + (c.gdk ? c.gdk : "-") + " "
			+ std::to_string(c.dpi));
		EXPECT_FLOAT_EQ(c.scale, bekit::DisplayScale::Decide(c.bekit, c.gdk, c.dpi));
	}
}
