/*
 * Exercises loopers from several threads at once: posting order, the recursive lock, quitting,
 * nested dispatch and the table of live loopers. Loopers are created with new because quitting
 * deletes them, so a test must not touch the pointer after Quit or after a request the looper may
 * accept. What has to be known later is kept outside the object, in atomic flags, messengers or
 * ids. Waits are bounded, so a stuck loop shows up as a failure instead of a hang.
 */
#include <AppDefs.h>
#include <Errors.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include "LooperInspector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A looper that records what it handles and lets a test wait for a number of messages.
class Recorder : public BLooper {
public:
	explicit Recorder(std::atomic<bool>* deleted = nullptr) : BLooper("recorder"), fDeleted(deleted)
	{}
	~Recorder() override
	{
		if (fDeleted != nullptr)
			*fDeleted = true;
	}

	void MessageReceived(BMessage* message) override
	{
		// Two dispatches at once would meet here.
		EXPECT_EQ(fInside.fetch_add(1), 0) << "two messages handled at once";
		// While a message is being handled, the looper must be found by its thread, name this
		// message as current and hold its own lock.
		EXPECT_EQ(BLooper::LooperForThread(find_thread(nullptr)), this);
		EXPECT_EQ(CurrentMessage(), message);
		EXPECT_TRUE(IsLocked());
		// Stretches some dispatches so that an overlapping one would be likely to hit the counter
		// above.
		if (message->what == 'slow')
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		{
			std::lock_guard<std::mutex> guard(fMutex);
			// Stores a copy, so the test can still read the message after this dispatch has ended.
			fHandled.push_back(*message);
		}
		fInside.fetch_sub(1);
		fChanged.notify_all();
	}

	bool WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> guard(fMutex);
		// The predicate is checked before waiting and after each wakeup, so messages handled
		// before the call count too and a spurious wakeup does no harm.
		return fChanged.wait_for(guard, std::chrono::seconds(20),
			[&] { return fHandled.size() >= count; });
	}

	std::vector<BMessage> Handled()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		// Returns a copy made under the mutex; the caller can walk it while the looper goes on
		// recording.
		return fHandled;
	}

private:
	std::atomic<bool>* fDeleted;
	std::atomic<int> fInside{0};
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<BMessage> fHandled;
};

// Quits the looper from this (another) thread, holding its lock as the rules require.
void QuitFromHere(BLooper* looper)
{
	// A failed ASSERT only returns from this helper, leaving the looper running. After a
	// successful Quit there is nothing left to unlock.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

}  // namespace

TEST(LooperTest, PostingOrderHoldsPerThreadAndNothingRunsConcurrently)
{
	auto* looper = new Recorder;
	looper->Run();
	BMessenger messenger(looper);
	constexpr int kThreads = 4;
	constexpr int kPerThread = 1500;
	std::vector<std::thread> posters;
	for (int t = 0; t < kThreads; t++) {
		posters.emplace_back([&, t] {
			for (int i = 0; i < kPerThread; i++) {
				// Every 50th message is slow: 30 per thread, 120 of the 6000 in all, adding at
				// least 24 ms of handling time.
				BMessage m(i % 50 == 0 ? 'slow' : 'seq ');
				m.AddInt32("thread", t);
				m.AddInt32("seq", i);
				// Half the threads post directly, half through a messenger: one queue.
				status_t status = t % 2 == 0 ? looper->PostMessage(&m) : messenger.SendMessage(&m);
				ASSERT_EQ(status, B_OK);
			}
		});
	}
	for (std::thread& t : posters)
		t.join();
	ASSERT_TRUE(looper->WaitFor(kThreads * kPerThread));

	// Holds the sequence number due next from each thread. Threads may interleave freely, but
	// within one thread a lost, repeated or reordered message breaks the match.
	std::vector<int32> next(kThreads, 0);
	for (const BMessage& m : looper->Handled()) {
		int32 t = -1;
		int32 seq = -1;
		ASSERT_EQ(m.FindInt32("thread", &t), B_OK);
		ASSERT_EQ(m.FindInt32("seq", &seq), B_OK);
		ASSERT_EQ(seq, next[size_t(t)]) << "thread " << t;
		next[size_t(t)]++;
	}
	QuitFromHere(looper);
}

TEST(LooperTest, PostCopiesAndReturnsAtOnce)
{
	auto* looper = new Recorder;
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	BMessage m('copy');
	m.AddString("s", "before");
	// The looper is locked, so nothing can be handled: posting must not wait for that.
	ASSERT_EQ(looper->PostMessage(&m), B_OK);
	ASSERT_EQ(looper->PostMessage('code'), B_OK);
	// Changed after posting but before anything could be handled, so reading "before" later proves
	// that the post took a copy.
	m.ReplaceString("s", "after");
	// Leaves time for a wrong dispatch to show up; an immediate check could pass by luck.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_TRUE(looper->Handled().empty())
		<< "a message was handled while another thread held the lock";
	looper->Unlock();
	ASSERT_TRUE(looper->WaitFor(2));
	std::vector<BMessage> handled = looper->Handled();
	const char* s = nullptr;
	ASSERT_EQ(handled[0].FindString("s", &s), B_OK);
	EXPECT_STREQ(s, "before");
	EXPECT_EQ(handled[1].what, uint32('code'));
	EXPECT_TRUE(handled[1].IsEmpty());
	QuitFromHere(looper);
}

TEST(LooperTest, LockIsRecursivePerThread)
{
	auto* looper = new Recorder;
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CountLocks(), 2);
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));
	std::thread other([&] {
		EXPECT_FALSE(looper->IsLocked());
		// Another thread gets no share in the recursion: it waits out its 20000 microseconds and
		// fails.
		EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT);
	});
	other.join();
	// Two locks need two unlocks. This one lowers the count from 2 to 1, so the thread still owns
	// the looper.
	looper->Unlock();
	EXPECT_TRUE(looper->IsLocked());
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());
	std::thread third([&] {
		EXPECT_EQ(looper->LockWithTimeout(1000000), B_OK);
		looper->Unlock();
	});
	third.join();
	QuitFromHere(looper);
}

TEST(LooperTest, QuitFromAnotherThreadEndsTheLoopAndDeletes)
{
	std::atomic<bool> deleted{false};
	auto* looper = new Recorder(&deleted);
	looper->Run();
	BMessenger messenger(looper);
	// Queues about 20 ms of work, so Quit is likely to meet a loop that is still busy.
	for (int i = 0; i < 100; i++)
		looper->PostMessage('slow');
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	// Quit returns only once the loop has ended and the object is gone.
	EXPECT_TRUE(deleted);
	// The messenger outlives its target and must notice the deletion in each of its calls instead
	// of reaching the freed object.
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
	EXPECT_EQ(messenger.LockTarget(), false);
}

namespace {

// Refuses the first quit request, accepts the second, from its own thread.
class Reluctant : public BLooper {
public:
	Reluctant(std::atomic<bool>* deleted, std::atomic<int>* others)
		: fDeleted(deleted), fOthers(others)
	{}
	~Reluctant() override { *fDeleted = true; }
	// The first call raises the count to 1 and refuses; the second raises it to 2 and agrees.
	bool QuitRequested() override { return ++fAsked >= 2; }
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'self')
			Quit();
		else
			(*fOthers)++;
	}

private:
	int fAsked = 0;
	std::atomic<bool>* fDeleted;
	std::atomic<int>* fOthers;
};

bool WaitUntil(const std::atomic<bool>& flag)
{
	// Polls for up to 2000 x 5 ms, about 10 seconds, and then answers whatever the flag holds.
	for (int i = 0; i < 2000 && !flag; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	return flag;
}

}  // namespace

TEST(LooperTest, QuitRequestedGatesQuitOnTheLoopersOwnThread)
{
	std::atomic<bool> deleted{false};
	std::atomic<int> others{0};
	auto* looper = new Reluctant(&deleted, &others);
	looper->Run();
	BMessenger messenger(looper);
	looper->PostMessage(B_QUIT_REQUESTED);
	// Queued behind the quit request, so once it has been handled the refusal is known to be over
	// and the checks below are not too early.
	looper->PostMessage('more');
	for (int i = 0; i < 2000 && others < 1; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	ASSERT_EQ(others, 1);
	// Refused: the looper lives on and still takes messages.
	EXPECT_FALSE(deleted);
	EXPECT_TRUE(messenger.IsValid());
	// Sent through the messenger because this request will be accepted and the looper deleted on
	// its own thread.
	EXPECT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_TRUE(WaitUntil(deleted));
	EXPECT_FALSE(messenger.IsValid());

	// Quit called from inside a handler also ends the looper after that message.
	std::atomic<bool> deleted2{false};
	auto* second = new Reluctant(&deleted2, &others);
	second->Run();
	second->PostMessage('self');
	ASSERT_TRUE(WaitUntil(deleted2));
}

TEST(LooperTest, NextMessageKeepsTheQueueMovingWhileAHandlerBlocks)
{
	// A handler that blocks (as a modal alert does) and keeps dispatching its own queue
	// until 'done' arrives, releasing the lock meanwhile.
	class Modal : public BLooper {
	public:
		void MessageReceived(BMessage* message) override
		{
			if (message->what == 'modl') {
				for (;;) {
					BHandler* handler = nullptr;
					BMessage* next =
						bekit::LooperInspector::NextMessage(this, B_INFINITE_TIMEOUT, &handler);
					ASSERT_NE(next, nullptr);
					ASSERT_EQ(handler, this);
					ASSERT_TRUE(IsLocked());
					bool done = next->what == 'done';
					// Dispatching re-enters MessageReceived on the same thread, which records 'one
					// ' and 'two ' while 'modl' is still being handled. 'done' only ends the loop
					// and is never recorded.
					if (!done)
						DispatchMessage(next, handler);
					delete next;
					if (done)
						break;
				}
				seen.push_back('endm');
				return;
			}
			seen.push_back(message->what);
		}
		// Shared with the test thread, which reads it only while holding the looper's lock.
		std::vector<uint32> seen;
	};
	auto* looper = new Modal;
	looper->Run();
	looper->PostMessage('modl');
	looper->PostMessage('one ');
	looper->PostMessage('two ');
	// Another thread can take the lock while the handler waits.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	// Would time out after 2 seconds if the blocked handler kept the lock.
	ASSERT_EQ(looper->LockWithTimeout(2000000), B_OK);
	looper->Unlock();
	looper->PostMessage('done');
	looper->PostMessage('aftr');
	for (int i = 0; i < 400; i++) {
		ASSERT_TRUE(looper->Lock());
		size_t n = looper->seen.size();
		looper->Unlock();
		// Four entries are due: 'one ', 'two ', 'endm' and 'aftr'. The last shows that the normal
		// loop resumed after the nested one.
		if (n >= 4)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->seen, (std::vector<uint32>{'one ', 'two ', 'endm', 'aftr'}));
	looper->Quit();
}

TEST(LooperTest, LooperTableEnumeratesAndLocksOnlyLiveLoopers)
{
	auto* a = new Recorder;
	auto* b = new Recorder;
	a->Run();
	// Ids are taken while both loopers live; they can still be looked up later, when the pointers
	// are dangling.
	int32 aId = a->bekit_Id();
	int32 bId = b->bekit_Id();
	std::vector<int32> ids = bekit::LooperInspector::Loopers();
	EXPECT_NE(std::find(ids.begin(), ids.end(), aId), ids.end());
	EXPECT_NE(std::find(ids.begin(), ids.end(), bId), ids.end());
	BLooper* locked = bekit::LooperInspector::LockLooper(aId);
	ASSERT_EQ(locked, a);
	// LockLooper returned the looper already locked, which is what Quit requires from another
	// thread.
	locked->Quit();
	// A looper that never ran is deleted at once by Quit.
	ASSERT_TRUE(b->Lock());
	b->Quit();
	EXPECT_EQ(bekit::LooperInspector::LockLooper(aId), nullptr);
	EXPECT_EQ(bekit::LooperInspector::LockLooper(bId), nullptr);
	ids = bekit::LooperInspector::Loopers();
	EXPECT_EQ(std::find(ids.begin(), ids.end(), aId), ids.end());
}
