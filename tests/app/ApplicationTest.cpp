/*
 * Checks an application's life from construction to the end of Run, on the thread that runs the
 * test. A recording subclass logs its hooks and messages as codes in one vector, so a single
 * comparison proves both order and absence. Loopers marked as windows answer the application's
 * quit question and report their own deletion through flags owned by the test. The last tests
 * cover which signatures are accepted and how a bad one is reported. Each test creates its
 * temporary home before any application.
 */
#include <AppDefs.h>
#include <Application.h>
#include <Errors.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>

#include <TempHome.h>

#include "LooperInspector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

namespace {

const char* kSignature = "application/x-vnd.bekit-test";

// Records the order of hooks and messages; 'quit' makes it quit.
class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication(kSignature) {}

	void ReadyToRun() override
	{
		events.push_back('RTR ');
		if (onReady)
			onReady(this);
	}
	void MessageReceived(BMessage* message) override
	{
		events.push_back(message->what);
		if (message->what == 'quit')
			Quit();
	}
	bool QuitRequested() override
	{
		events.push_back('QRQ?');
		return BApplication::QuitRequested();
	}

	std::vector<uint32> events;
	// A plain function pointer, so the lambdas assigned here cannot capture; they reach the
	// application through the argument.
	void (*onReady)(RecordingApp*) = nullptr;
};

// Stands in for a window: the application asks it to quit with itself.
class FakeWindow : public BLooper {
public:
	FakeWindow(bool agree, std::atomic<bool>* deleted) : fAgree(agree), fDeleted(deleted)
	{
		// Without this mark the application would pass the looper over when it asks its windows to
		// quit.
		bekit::LooperInspector::MarkWindow(this);
	}
	~FakeWindow() override { *fDeleted = true; }
	bool QuitRequested() override
	{
		asked++;
		return fAgree;
	}
	void SetAgree(bool agree) { fAgree = agree; }

	std::atomic<int> asked{0};

private:
	std::atomic<bool> fAgree;
	// Points into the test's frame: the flag must outlive the looper, whose destructor writes to
	// it.
	std::atomic<bool>* fDeleted;
};

}  // namespace

TEST(ApplicationTest, ReadyToRunComesOnceBeforeEveryOtherMessage)
{
	// The application registers with the per-user registry: keep that in a temporary home.
	TempHome home;
	RecordingApp app;
	EXPECT_EQ(be_app, &app);
	EXPECT_TRUE(be_app_messenger.IsValid());
	// Posted before Run: still handled after ReadyToRun.
	app.PostMessage('frst');
	// An explicit copy of the start message must add nothing: the expected events hold one 'RTR '
	// and no B_READY_TO_RUN.
	app.PostMessage(B_READY_TO_RUN);
	app.onReady = [](RecordingApp* self) {
		EXPECT_EQ(BLooper::LooperForThread(find_thread(nullptr)), self);
		self->PostMessage('secd');
		self->PostMessage('quit');
		// Queued behind 'quit', so it must never be handled.
		self->PostMessage('nevr');
	};
	thread_id thread = app.Run();
	// Run loops on the calling thread instead of starting a new one.
	EXPECT_EQ(thread, find_thread(nullptr));
	EXPECT_EQ(app.events, (std::vector<uint32>{'RTR ', 'frst', 'secd', 'quit'}));
	EXPECT_STREQ(app.Signature(), kSignature);
}

TEST(ApplicationTest, SigintAndSigtermEndRunThroughQuitRequested)
{
	TempHome home;
	for (int signal : {SIGTERM, SIGINT}) {
		SCOPED_TRACE(signal);
		// Static because the captureless lambda below has to read it.
		static int sSignal;
		sSignal = signal;
		RecordingApp app;
		// Raised from inside ReadyToRun, so the signal arrives while Run is in progress and its
		// handlers are installed.
		app.onReady = [](RecordingApp*) { raise(sSignal); };
		app.Run();
		EXPECT_EQ(app.events, (std::vector<uint32>{'RTR ', 'QRQ?'}));
		// The previous disposition is back once Run has returned.
		struct sigaction now = {};
		sigaction(signal, nullptr, &now);
		EXPECT_EQ(now.sa_handler, SIG_DFL);
	}
}

TEST(ApplicationTest, QuitRequestedAsksEveryWindowAndStopsAtARefusal)
{
	TempHome home;
	std::atomic<bool> willingGone{false};
	std::atomic<bool> refusingGone{false};
	std::atomic<bool> plainGone{false};
	auto* willing = new FakeWindow(true, &willingGone);
	auto* refusing = new FakeWindow(false, &refusingGone);
	willing->Run();
	refusing->Run();
	// Not a window: the application leaves it alone.
	struct Plain : BLooper {
		std::atomic<bool>* gone;
		~Plain() override { *gone = true; }
	};
	auto* plain = new Plain;
	plain->gone = &plainGone;
	plain->Run();

	RecordingApp app;
	// Asked directly, before Run. The willing window is already gone when the refusal comes back,
	// so a refused quit does not restore windows that agreed earlier.
	EXPECT_FALSE(app.QuitRequested());
	EXPECT_TRUE(willingGone);
	EXPECT_FALSE(refusingGone);
	EXPECT_EQ(refusing->asked, 1);

	ASSERT_TRUE(refusing->Lock());
	refusing->SetAgree(true);
	refusing->Unlock();
	// With the last refusal withdrawn, the same question now succeeds and lets Run return.
	app.PostMessage(B_QUIT_REQUESTED);
	app.Run();
	EXPECT_TRUE(refusingGone);
	EXPECT_FALSE(plainGone);
	ASSERT_TRUE(plain->Lock());
	// The application left this looper running, so the test ends it; Quit needs the lock taken
	// above and deletes the object.
	plain->Quit();
}

TEST(ApplicationTest, SignatureRules)
{
	TempHome home;
	struct Case {
		const char* signature;
		bool valid;
	};
	const Case cases[] = {
		{"application/x-Orvanta.Velorin", true},
		{"application/x-vnd.marcone-soundplay", true},
		{"Application/X-Mixed.Case", true},
		{"application/", false},
		{"application", false},
		{"text/plain", false},
		{"application/a/b", false},
		{"application/has space", false},
		{"application/tab\tin", false},
		{"application/quote\"", false},
		{"application/\x7f", false},
		{"", false},
		{nullptr, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(BApplication::bekit_IsValidSignature(c.signature), c.valid)
			<< (c.signature ? c.signature : "null");
	// "application/" has 12 characters and 256 - 13 adds 243, giving 255 plus the NUL; one more
	// character must be refused.
	std::string longest = "application/" + std::string(B_MIME_TYPE_LENGTH - 13, 'x');
	EXPECT_TRUE(BApplication::bekit_IsValidSignature(longest.c_str()));
	EXPECT_FALSE(BApplication::bekit_IsValidSignature((longest + "x").c_str()));

	status_t error = B_OK;
	// Given a status pointer, the constructor reports a bad signature there and in InitCheck;
	// without one, as in the next test, it ends the process.
	BApplication quiet("not a signature", &error);
	EXPECT_EQ(error, B_BAD_VALUE);
	EXPECT_EQ(quiet.InitCheck(), B_BAD_VALUE);
}

TEST(ApplicationTest, MalformedSignatureEndsTheProcessWithAMessage)
{
	TempHome home;
	// This style runs the test binary afresh for the child instead of continuing from a bare fork,
	// which matters once other threads exist.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(BApplication("application/bad name"), testing::ExitedWithCode(1),
		"\"application/bad name\" is not a valid application signature");
}
