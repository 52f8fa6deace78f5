// Stuck peers on the real program's registry socket: a client that drips its frame a byte
// every two seconds, and more idle connections than the listener keeps. While they are
// connected, hey still reaches the window and a second start still hands over and ends
// without a window of its own; the dripper is cut off once its frame's time is up, and
// the oldest idle connections give way to newer ones.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Message.h>

#include "Library.h"
#include "registry/RegistryDirectory.h"
#include "registry/RegistryFrame.h"
#include "TempHome.h"
#include "VelorinProcess.h"

namespace {

const char kSignature[] = "application/x-Orvanta.Velorin";
const int kEffectMs = 60000;  // waits for an effect; a loaded machine may take long

size_t Count(const std::string& text, const std::string& part)
{
	size_t count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}

// A connection to the program's socket (by /proc/self/fd: the home's path is long).
// Non-blocking connections never wait for room in the listen queue.
int Connect(const TempHome& home, bool nonBlocking)
{
	int directory = open((home.Runtime() + "/bekit").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	if (directory < 0)
		return -1;
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", directory,
		bekit::RegistryDirectory::SocketName(kSignature).c_str());
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
	int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
	close(directory);
	if (result != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// The 4-byte answer on `fd` if one has arrived; 1 when the connection ended without one.
bool TakeAnswer(int fd, int32* answer)
{
	uint8 reply[4];
	ssize_t got = recv(fd, reply, sizeof reply, MSG_DONTWAIT | MSG_WAITALL);
	if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
		return false;
	*answer = got == 4 ? int32(uint32(reply[0]) | (uint32(reply[1]) << 8) | (uint32(reply[2]) << 16)
				  | (uint32(reply[3]) << 24))
					   : 1;
	return true;
}

// A client that sends a whole, valid frame one byte every two seconds, from connecting on;
// cut off, it connects again and starts over.
class Dripper {
public:
	explicit Dripper(const TempHome& home) : fHome(home)
	{
		bekit::RegistryFrame frame;
		frame.signature = kSignature;
		frame.target = 0;
		EXPECT_EQ(frame.SetMessage(BMessage('drip')), B_OK);
		EXPECT_EQ(frame.Encode(&fBytes), B_OK);
		fThread = std::thread([this] { Run(); });
	}

	~Dripper()
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			fStop = true;
		}
		fWake.notify_all();
		fThread.join();
	}

	// Bytes sent so far, over every connection.
	int Sent() const { return fSent.load(); }
	// Answers the program gave its connections.
	std::vector<int32> Answers() const
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fAnswers;
	}

private:
	void Run()
	{
		int fd = -1;
		size_t next = 0;
		std::unique_lock<std::mutex> guard(fLock);
		while (!fStop) {
			if (fd < 0) {
				fd = Connect(fHome, false);
				next = 0;
			}
			int32 answer;
			if (fd >= 0 && TakeAnswer(fd, &answer)) {
				fAnswers.push_back(answer);
				close(fd);
				fd = -1;
				continue;
			}
			if (fd >= 0 && next < fBytes.size() && send(fd, &fBytes[next], 1, MSG_NOSIGNAL) == 1) {
				next++;
				fSent++;
			}
			fWake.wait_for(guard, std::chrono::seconds(2), [this] { return fStop; });
		}
		if (fd >= 0)
			close(fd);
	}

	const TempHome& fHome;
	std::vector<uint8> fBytes;
	mutable std::mutex fLock;
	std::condition_variable fWake;
	bool fStop = false;
	std::atomic<int> fSent{0};
	std::vector<int32> fAnswers;
	std::thread fThread;
};

class RegistrySocketFault : public ::testing::Test {
protected:
	void SetUp() override
	{
		Library library(fHome);
		library.AddTrack(library.AddVolume("music"), "r.mp3", "Rock");
		fVelorin = std::make_unique<VelorinProcess>(fHome.Root());
		ASSERT_TRUE(fVelorin->WaitForTrace("\"state\":\"shown\"", kEffectMs))
			<< fVelorin->TraceText();
	}

	void TearDown() override
	{
		if (fVelorin && fVelorin->Hey("quit") == 0) {
			EXPECT_EQ(fVelorin->Wait(kEffectMs), 0);
		}
	}

	bool WaitFor(const std::function<bool()>& done) const
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEffectMs);
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return true;
	}

	// What the stuck peers must not stop: a message to the window, and a second start that
	// hands over and ends without showing a window.
	void ExpectTheSocketServes(const char* code)
	{
		EXPECT_EQ(fVelorin->Hey(code, 0), 0);
		std::string line = std::string("BMessage('") + code + "')";
		EXPECT_TRUE(WaitFor([&] { return Count(fVelorin->Console(), line) == 1; }))
			<< fVelorin->Console();

		std::string second = fHome.MakeDir(std::string("second-") + code);
		VelorinProcess again(second);
		EXPECT_EQ(again.Wait(kEffectMs), 0) << again.TraceText();
		EXPECT_EQ(Count(again.TraceText(), "\"state\":\"shown\""), 0u) << again.TraceText();
		EXPECT_EQ(Count(fVelorin->TraceText(), "\"state\":\"shown\""), 1u) << fVelorin->TraceText();
	}

	TempHome fHome;
	std::unique_ptr<VelorinProcess> fVelorin;
};

}  // namespace

TEST_F(RegistrySocketFault, ADrippingClientHoldsOnlyItsOwnConnection)
{
	Dripper dripper(fHome);
	// Its connection comes first in the listener's queue.
	ASSERT_TRUE(WaitFor([&] { return dripper.Sent() >= 1; }));
	ExpectTheSocketServes("drp1");
	// Its frame had a few seconds, not one per byte: it is cut off long before it is whole.
	EXPECT_TRUE(WaitFor([&] { return !dripper.Answers().empty(); }));
	std::vector<int32> answers = dripper.Answers();
	ASSERT_FALSE(answers.empty());
	EXPECT_EQ(answers.front(), B_TIMED_OUT);
	EXPECT_EQ(Count(fVelorin->Console(), "'drip'"), 0u) << fVelorin->Console();
}

TEST_F(RegistrySocketFault, ManyIdleConnectionsHoldNothingUp)
{
	const int kIdle = 40;
	std::vector<int> idle;
	for (int i = 0; i < kIdle; i++) {
		int fd = Connect(fHome, true);
		if (fd >= 0)
			idle.push_back(fd);
	}
	ASSERT_GE(idle.size(), 17u)
		<< "the listen queue took too few connections";  // 16 + 1 being served
	ExpectTheSocketServes("idl1");
	// Every one was taken in, and a bounded number kept: the oldest were let go to make
	// room, each told so.
	ASSERT_EQ(idle.size(), size_t(kIdle));
	int32 answer = 0;
	EXPECT_TRUE(WaitFor([&] { return TakeAnswer(idle.front(), &answer); }));
	EXPECT_EQ(answer, B_BUSY);
	for (int fd : idle)
		close(fd);
	ExpectTheSocketServes("idl2");
}
