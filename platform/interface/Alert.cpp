#include "Alert.h"

#include <AppDefs.h>
#include <Button.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include "AlertObserver.h"
#include "AlertView.h"
#include "Badge.h"
#include "DisplayScale.h"
#include "DisplayServer.h"
#include "PlatformTrace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

enum : uint32 {
	kAlertButton = 0x5f414c42,  // '_ALB'
	// The scripted quit request, what `hey SIGNATURE quit` sends.
	kScriptedQuit = 0x71756974,  // 'quit'
};

// How often an alert on a looper's own thread looks for a quit request in its queue.
constexpr std::chrono::milliseconds kQuitCheck(50);

const float kAlertWidth = 310;
const float kButtonHeight = 24;
const float kMargin = 10;
const float kButtonGap = 8;

}  // namespace

struct BAlert::Reply {
	std::mutex lock;
	std::condition_variable condition;
	bool answered = false;
	int32 index = -1;
	BMessenger waiter;
};

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, alert_type type)
	: BWindow(BRect(0, 0, kAlertWidth - 1, 99),
		title != nullptr && *title != '\0' ? title : "Alert", B_MODAL_WINDOW,
		B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
	  fText(text != nullptr ? text : ""), fAlertType(type), fAnswer(std::make_shared<Reply>())
{
	SetTraced(false, {});
	for (const char* label : {button0, button1, button2}) {
		if (label == nullptr)
			break;
		fLabels.push_back(label);
	}
	if (fLabels.empty())
		fLabels.push_back("OK");
	fShortcuts.assign(fLabels.size(), 0);

	// Button widths: at least 75 as usual, all the widest, or each its own label.
	BView measure(BRect(0, 0, 1, 1), nullptr, 0, 0);
	std::vector<float> widths;
	float widest = 0;
	for (const std::string& label : fLabels) {
		float w = std::ceil(measure.StringWidth(label.c_str())) + 24;
		widths.push_back(w);
		widest = std::max(widest, w);
	}
	for (float& w : widths) {
		if (width == B_WIDTH_FROM_WIDEST)
			w = std::max(widest, 75.0f);
		else if (width == B_WIDTH_AS_USUAL)
			w = std::max(w, 75.0f);
	}
	float buttonsWidth = kButtonGap * float(widths.size() - 1);
	for (float w : widths)
		buttonsWidth += w;
	float textLeft = type == B_EMPTY_ALERT ? 12 : bekit::AlertView::kTextLeft;
	float windowWidth = std::max(kAlertWidth, textLeft + buttonsWidth + kMargin);

	std::vector<std::string> lines =
		bekit::AlertView::WrapText(measure, fText, windowWidth - textLeft - 12);
	font_height fh;
	measure.GetFontHeight(&fh);
	float lineHeight = std::ceil(fh.ascent + fh.descent + fh.leading);
	float textHeight = 12 + lineHeight * float(lines.size()) + 8;
	float bodyHeight = std::max(textHeight, type == B_EMPTY_ALERT ? 20.0f : 50.0f);
	float windowHeight = bodyHeight + kButtonHeight + kMargin;
	ResizeTo(windowWidth - 1, windowHeight - 1);

	BRect bounds = Bounds();
	AddChild(new bekit::AlertView(bounds, type, lines));
	BView* body = ChildAt(0);
	float right = bounds.right - kMargin;
	float top = bounds.bottom - kMargin - kButtonHeight + 1;
	// Laid out from the right, added from the left so that Tab goes in reading order.
	std::vector<BRect> frames(fLabels.size());
	for (size_t i = fLabels.size(); i-- > 0;) {
		frames[i] = BRect(right - widths[i] + 1, top, right, top + kButtonHeight - 1);
		right = frames[i].left - kButtonGap;
	}
	for (size_t i = 0; i < fLabels.size(); i++) {
		BMessage* message = new BMessage(kAlertButton);
		message->AddInt32("which", int32(i));
		std::string name = "_b" + std::to_string(i) + "_";
		BButton* button = new BButton(frames[i], name.c_str(), fLabels[i].c_str(), message,
			B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
		body->AddChild(button);
		fButtons.push_back(button);
	}
	SetDefaultButton(fButtons.back());
}

BAlert::~BAlert()
{}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= int32(fButtons.size()))
		return nullptr;
	return fButtons[size_t(index)];
}

void BAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && index < int32(fShortcuts.size()))
		fShortcuts[size_t(index)] = key;
}

char BAlert::Shortcut(int32 index) const
{
	if (index >= 0 && index < int32(fShortcuts.size()))
		return fShortcuts[size_t(index)];
	return 0;
}

int32 BAlert::Go()
{
	std::shared_ptr<Reply> answer = fAnswer;
	std::string text = fText;
	std::vector<std::string> labels = fLabels;
	int32 type = int32(fAlertType);

	BLooper* looper = BLooper::LooperForThread(find_thread(nullptr));
	BWindow* caller =
		looper != nullptr && looper->bekit_IsWindow() ? static_cast<BWindow*>(looper) : nullptr;
	bekit::DisplayServer& display = bekit::DisplayServer::Get();
	float scale = bekit_Scale();
	BRect screen = bekit::DisplayScale::ToLogical(display.ScreenFrame(), scale);
	// Over the window it belongs to: the caller, or for an alert the application itself opens,
	// its frontmost window; the screen's middle only when it shows none.
	BRect over = screen;
	if (caller != nullptr && !caller->IsHidden())
		over = caller->Frame();
	else if (caller == nullptr && display.FrontHostFrame(&over))
		over = bekit::DisplayScale::ToLogical(over, scale);
	BRect frame = Frame();
	float left = std::floor((over.left + over.right - frame.Width()) / 2);
	float top = std::floor((over.top + over.bottom - frame.Height()) / 2);
	// Kept on the screen, whatever the caller's position.
	left = std::max(screen.left, std::min(left, screen.right - frame.Width()));
	top = std::max(screen.top, std::min(top, screen.bottom - frame.Height()));
	MoveTo(left, top);
	if (caller != nullptr) {
		answer->waiter = BMessenger(caller);
		SetOwner(caller, {});
	}

	BMessenger self(this);
#ifdef BEKIT_TEST_HOOKS
	int32 id = bekit_Id();
#endif
	int32 cancelIndex = CancelIndex();
	// From here on the alert belongs to its own thread, which deletes it once answered.
	Show();
#ifdef BEKIT_TEST_HOOKS
	{
		// Known as open only once its modal host exists, so whoever waits for it (tests) can
		// rely on input to other windows being held back; never after it was answered.
		std::lock_guard<std::mutex> guard(answer->lock);
		bekit::testhook::AlertObserver* observer = bekit::testhook::AlertObserver::Installed();
		if (!answer->answered && observer != nullptr)
			observer->AlertOpened(id, text);
	}
#endif
	// Outside watchers (end-to-end tests) wait for this rather than for a guessed time.
	if (bekit::TraceEnabled())
		bekit::TraceEvent("{\"event\":\"alert-shown\",\"text\":" + bekit::JsonString(text) + "}");
	if (caller != nullptr) {
		caller->ModalWait(
			[&answer]() {
				std::lock_guard<std::mutex> guard(answer->lock);
				return answer->answered;
			},
			{});
	} else if (looper != nullptr) {
		// On a looper's own thread (the application's) every message of that looper waits
		// behind the alert. A quit request from outside (another program's, a signal's)
		// must not wait for ever: it answers the alert as cancelled, and is handled once the
		// caller has returned. The program's own (a window's as it closes) waits: the user
		// still answers, and the command is carried out before the program ends.
		bool cancelled = false;
		std::unique_lock<std::mutex> guard(answer->lock);
		while (!answer->answered) {
			answer->condition.wait_for(guard, kQuitCheck);
			if (answer->answered || cancelled
				|| !looper->bekit_OutsideQuitWaiting(kScriptedQuit, {}))
				continue;
			cancelled = true;
			guard.unlock();
			BMessage cancel(kAlertButton);
			cancel.AddInt32("which", cancelIndex);
			self.SendMessage(&cancel);
			guard.lock();
		}
	} else {
		std::unique_lock<std::mutex> guard(answer->lock);
		answer->condition.wait(guard, [&answer]() { return answer->answered; });
	}
	bool answered;
	int32 index = -1;
	{
		// The alert's thread writes the answer under this lock, and may still be running.
		std::lock_guard<std::mutex> guard(answer->lock);
		answered = answer->answered;
		if (answered)
			index = answer->index;
	}
	if (!answered) {
		// The calling window is being quit: the alert goes with it, unanswered.
		BMessage cancel(kAlertButton);
		cancel.AddInt32("which", -1);
		self.SendMessage(&cancel);
	}
	if (bekit::TraceEnabled()) {
		std::string line = "{\"event\":\"alert\",\"type\":" + std::to_string(type)
			+ ",\"text\":" + bekit::JsonString(text) + ",\"buttons\":[";
		for (size_t i = 0; i < labels.size(); i++)
			line += (i ? "," : "") + bekit::JsonString(labels[i]);
		line += "],\"answer\":" + std::to_string(index) + "}";
		bekit::TraceEvent(line);
	}
	return index;
}

int32 BAlert::CancelIndex() const
{
	for (size_t i = 0; i < fShortcuts.size(); i++) {
		if (fShortcuts[i] == B_ESCAPE)
			return int32(i);
	}
	return fLabels.size() == 1 ? 0 : -1;
}

void BAlert::Answer(int32 index)
{
	BMessenger waiter;
	{
		std::lock_guard<std::mutex> guard(fAnswer->lock);
		if (fAnswer->answered)
			return;
#ifdef BEKIT_TEST_HOOKS
		if (bekit::testhook::AlertObserver* observer = bekit::testhook::AlertObserver::Installed())
			observer->AlertClosed(bekit_Id());
#endif
		fAnswer->answered = true;
		fAnswer->index = index;
		waiter = fAnswer->waiter;
		fAnswer->condition.notify_all();
	}
	if (waiter.IsValid())
		waiter.SendMessage(bekit::kMsgModalWake);
	Quit();
}

void BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kAlertButton) {
		int32 which = -1;
		if (message->FindInt32("which", &which) == B_OK)
			Answer(which);
		return;
	}
	BWindow::MessageReceived(message);
}

void BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_KEY_DOWN) {
		int8 byte = 0;
		message->FindInt8("byte", &byte);
		for (size_t i = 0; i < fShortcuts.size(); i++) {
			if (fShortcuts[i] != 0 && fShortcuts[i] == byte) {
				Answer(int32(i));
				return;
			}
		}
		// Escape is the alert's Cancel even where no button was given it.
		if (byte == B_ESCAPE && CancelIndex() >= 0) {
			Answer(CancelIndex());
			return;
		}
	}
	BWindow::DispatchMessage(message, handler);
}

bool BAlert::QuitRequested()
{
	// Only a button ends an alert.
	return false;
}
