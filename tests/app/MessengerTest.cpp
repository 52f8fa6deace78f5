/*
 * Checks that a BMessenger delivers to a looper or to one handler in it, and reports an error once
 * that looper is gone. A looper handles messages in its own thread after Run, where
 * MessageReceived raises an atomic counter that the test thread polls through WaitForCount.
 * Loopers are made with new and ended by Lock and then Quit, which also frees them, so their
 * pointers must not be used afterwards.
 */
#include <Errors.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Keeps only the counter's address, so the counter must outlive the looper whose thread raises it.
class Counter : public BHandler {
public:
	explicit Counter(std::atomic<int>* count) : BHandler("counter"), fCount(count) {}
	void MessageReceived(BMessage*) override { (*fCount)++; }

private:
	std::atomic<int>* fCount;
};

class LooperCounter : public BLooper {
public:
	explicit LooperCounter(std::atomic<int>* count) : fCount(count) {}
	void MessageReceived(BMessage*) override { (*fCount)++; }

private:
	std::atomic<int>* fCount;
};

// Polls for about four seconds at most (2000 rounds of 2 ms) and returns even if the count never
// arrives, so callers check it themselves.
void WaitForCount(const std::atomic<int>& count, int expected)
{
	for (int i = 0; i < 2000 && count < expected; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

TEST(MessengerTest, ReachesALooperOrOneOfItsHandlers)
{
	std::atomic<int> toLooper{0};
	std::atomic<int> toHandler{0};
	auto* looper = new LooperCounter(&toLooper);
	auto* handler = new Counter(&toHandler);
	looper->AddHandler(handler);
	looper->Run();

	BMessenger toL(looper);
	status_t result = B_ERROR;
	BMessenger toH(handler, nullptr, &result);
	EXPECT_EQ(result, B_OK);
	EXPECT_TRUE(toL.IsValid());
	EXPECT_TRUE(toH.IsValid());
	// Both lead to the same looper but differ because only one names a handler.
	EXPECT_NE(toL, toH);
	EXPECT_EQ(toL.SendMessage('aaaa'), B_OK);
	EXPECT_EQ(toH.SendMessage('bbbb'), B_OK);
	EXPECT_EQ(toH.SendMessage('cccc'), B_OK);
	WaitForCount(toHandler, 2);
	WaitForCount(toLooper, 1);
	EXPECT_EQ(toLooper, 1);
	EXPECT_EQ(toHandler, 2);

	BLooper* target = nullptr;
	EXPECT_EQ(toH.Target(&target), handler);
	EXPECT_EQ(target, looper);

	// A handler outside any looper cannot be a target, nor one of another looper.
	Counter loose(&toHandler);
	BMessenger none(&loose, nullptr, &result);
	EXPECT_EQ(result, B_BAD_HANDLER);
	EXPECT_FALSE(none.IsValid());
	EXPECT_EQ(none.SendMessage('x'), B_BAD_PORT_ID);
	EXPECT_EQ(looper->PostMessage('x', &loose), B_MISMATCHED_VALUES);

	// A removed and deleted handler silently gets nothing; the looper lives on.
	ASSERT_TRUE(looper->Lock());
	// Removal needs the looper's lock and hands ownership back, which is why the test deletes the
	// handler itself.
	looper->RemoveHandler(handler);
	looper->Unlock();
	delete handler;
	EXPECT_EQ(toH.SendMessage('dddd'), B_OK);
	EXPECT_EQ(toL.SendMessage('eeee'), B_OK);
	WaitForCount(toLooper, 2);
	// The two are 'aaaa' and 'eeee'; 'dddd' must not fall through to the looper.
	EXPECT_EQ(toLooper, 2);

	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

TEST(MessengerTest, ADeletedLooperFailsCleanly)
{
	std::atomic<int> count{0};
	BMessenger messenger;
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('none'), B_BAD_PORT_ID);
	{
		auto* looper = new LooperCounter(&count);
		looper->Run();
		messenger = BMessenger(looper);
		ASSERT_TRUE(messenger.IsValid());
		ASSERT_TRUE(looper->Lock());
		looper->Quit();
	}
	// The looper's memory is gone; the messenger only knows its id.
	EXPECT_FALSE(messenger.IsValid());
	// Starts as a dummy other than null, so the null below shows that Target cleared it.
	BLooper* target = reinterpret_cast<BLooper*>(1);
	EXPECT_EQ(messenger.Target(&target), nullptr);
	EXPECT_EQ(target, nullptr);
	BMessage m('late');
	m.AddString("s", "x");
	EXPECT_EQ(messenger.SendMessage(&m), B_BAD_PORT_ID);
	EXPECT_FALSE(messenger.LockTarget());

	// Senders racing the looper's end see either success or B_BAD_PORT_ID, nothing else.
	for (int round = 0; round < 20; round++) {
		auto* looper = new LooperCounter(&count);
		looper->Run();
		BMessenger racer(looper);
		std::atomic<bool> stop{false};
		std::thread sender([&] {
			while (!stop) {
				status_t status = racer.SendMessage('race');
				// A failed ASSERT here returns from the lambda only, which ends the sender but not
				// the test.
				ASSERT_TRUE(status == B_OK || status == B_BAD_PORT_ID) << status;
			}
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		ASSERT_TRUE(looper->Lock());
		looper->Quit();
		// Set only after Quit, so that sending goes on throughout the shutdown. The join must come
		// before the round ends, since the thread uses racer and stop by reference.
		stop = true;
		sender.join();
		EXPECT_EQ(racer.SendMessage('race'), B_BAD_PORT_ID);
	}
}

TEST(MessengerTest, SignatureTargetsNeedTheRegistry)
{
	// Starts as B_OK, so an error afterwards must have come from the constructor.
	status_t result = B_OK;
	BMessenger remote("application/x-vnd.nobody-here", -1, &result);
	EXPECT_NE(result, B_OK);
	EXPECT_FALSE(remote.IsValid());
}
