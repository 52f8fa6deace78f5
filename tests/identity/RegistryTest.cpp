// The app registry: its directory, socket names and frames, and running kit applications
// reached from other processes (hey, raw sockets, a second start).
#include <Message.h>
#include <Messenger.h>
#include <TempHome.h>

#include "registry/AppRegistry.h"
#include "registry/RegistryDirectory.h"
#include "registry/RegistryFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessRunner.h"
#include "Unprivileged.h"

using bekit::RegistryDirectory;
using bekit::RegistryFrame;

namespace {

// Both directories come from compile-time definitions, so the tests start the programs of this
// build tree and not installed ones.
const std::string kBin = BEKIT_BIN_DIR;
const std::string kProbeDir = IDENTITY_PROBE_DIR;
// Must stay equal to the signature the probe uses when it gets no argument: socket paths, frames
// and hey's arguments below are all made from it.
const char* const kSignature = "application/x-vnd.bekit-probe";

// `name` has to be the result of RegistryDirectory::SocketName. A raw signature holds a slash,
// which would be taken for a subdirectory.
std::string SocketPath(const TempHome& home, const std::string& name)
{
	return home.Runtime() + "/bekit/" + name;
}

// Returns hey's exit status. The tests tell three apart: 0 for a delivered message, 1 when the
// application or window cannot be reached, 2 for arguments hey cannot use.
int Hey(const std::vector<std::string>& args, std::string* errors = nullptr)
{
	std::vector<std::string> argv = {kBin + "/hey"};
	argv.insert(argv.end(), args.begin(), args.end());
	return RunToEnd(argv, nullptr, errors);
}

// Connects to a socket by a path relative to the current directory (paths here are long).
int ConnectRaw(const std::string& path)
{
	std::string directory = path.substr(0, path.rfind('/'));
	// A Unix socket address holds only about a hundred bytes of path, so the directory is reached
	// through its descriptor. With descriptor 5 the probe's path becomes
	// /proc/self/fd/5/application%2fx-vnd.bekit-probe, 47 bytes wherever the home lies. The
	// descriptor must stay open until connect has resolved that path.
	int dirFd = open(directory.c_str(), O_PATH | O_DIRECTORY);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", dirFd,
		path.substr(path.rfind('/') + 1).c_str());
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
	close(dirFd);
	if (result != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// Sends raw bytes to a socket and answers the 4-byte status the receiver sends back (or 1
// when it sent none).
int32 SendRaw(const std::string& path, const std::string& bytes)
{
	int fd = ConnectRaw(path);
	if (fd < 0)
		return 2;
	// The receiver may refuse and close before the bytes arrive. Without MSG_NOSIGNAL the
	// resulting SIGPIPE would end the whole test process instead of giving 3.
	if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
		close(fd);
		return 3;
	}
	// Closes only the sending half: the receiver sees the end of input, and so can tell that a
	// frame is shorter than its length says, while the status can still come back.
	shutdown(fd, SHUT_WR);
	uint8 reply[4];
	ssize_t got = recv(fd, reply, 4, MSG_WAITALL);
	close(fd);
	// Covers both a plain close and a reset. The local results 1, 2 and 3 are positive, so they
	// cannot be mistaken for B_OK or for the kit's negative error codes.
	if (got != 4)
		return 1;
	// The status travels low byte first. Each byte is widened to unsigned before the shift, so 01
	// 00 00 80 becomes 0x80000001 and then a negative int32 without shifting into a sign bit.
	return int32(uint32(reply[0]) | (uint32(reply[1]) << 8) | (uint32(reply[2]) << 16)
		| (uint32(reply[3]) << 24));
}

std::string Encoded(const RegistryFrame& frame)
{
	std::vector<uint8> bytes;
	// EXPECT and not ASSERT, because a fatal assertion returns without a value and would not
	// compile in a function that returns one.
	EXPECT_EQ(frame.Encode(&bytes), B_OK);
	return std::string(bytes.begin(), bytes.end());
}

// Target -1 addresses the application itself; 0 and above is the index of a window.
RegistryFrame MessageFrame(uint32 code, int32 target = -1, const char* signature = kSignature)
{
	RegistryFrame frame;
	frame.signature = signature;
	frame.target = target;
	EXPECT_EQ(frame.SetMessage(BMessage(code)), B_OK);
	return frame;
}

// The "single" variant hands a second start over to the running one; "multi" lets both run under
// the same signature.
std::string Probe(const char* variant)
{
	return kProbeDir + "/identity_probe_" + variant;
}

}  // namespace

// A socket name must be a single file name inside the registry directory, whatever the signature
// holds. Escaping each slash as %2f turns "../.." into plain characters of that name, and folding
// case gives both spellings of a MIME type the same socket.
TEST(RegistryDirectory, SocketNamesStayInsideAndFoldCase)
{
	struct Case {
		const char* signature;
		const char* name;
	} cases[] = {
		{"application/x-Orvanta.Velorin", "application%2fx-orvanta.velorin"},
		{"APPLICATION/X-ORVANTA.VELORIN", "application%2fx-orvanta.velorin"},
		{"application/../../etc/passwd", "application%2f..%2f..%2fetc%2fpasswd"},
		{"a b@c%", "a%20b%40c%25"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(RegistryDirectory::SocketName(c.signature), c.name) << c.signature;

	// longA has 214 characters and longB differs only in one more at the end. A scheme that just
	// cut off the tail would give both the same name, and two applications would share a socket.
	// The hundred slashes grow to 300 characters when escaped, so the limit has to hold for the
	// escaped form.
	std::string longA = "application/x-" + std::string(200, 'a');
	std::string longB = longA + "b";
	std::vector<std::string> odd = {"", ".", "..", longA, longB, std::string(100, '/')};
	for (const std::string& signature : odd) {
		std::string name = RegistryDirectory::SocketName(signature.c_str());
		EXPECT_FALSE(name.empty()) << signature;
		EXPECT_EQ(name.find('/'), std::string::npos) << signature;
		EXPECT_EQ(name.find('@'), std::string::npos) << signature;
		// These two contain nothing to escape for the slash's sake, yet they would name the
		// directory itself and its parent.
		EXPECT_NE(name, ".");
		EXPECT_NE(name, "..");
		EXPECT_LE(name.size(), RegistryDirectory::kMaxPlainName) << signature;
	}
	EXPECT_NE(RegistryDirectory::SocketName(longA.c_str()),
		RegistryDirectory::SocketName(longB.c_str()));
}

TEST(RegistryDirectory, CreatedPrivateAndRefusedWhenOthersMayEnter)
{
	TempHome home;
	std::string path = home.Runtime() + "/bekit";
	{
		RegistryDirectory directory;
		std::string error;
		ASSERT_EQ(directory.Open(RegistryDirectory::Missing::kCreate, &error), B_OK) << error;
		EXPECT_EQ(directory.Path(), path);
	}
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	// The mask keeps the set-id and sticky bits as well as the permissions, so nothing beyond 0700
	// passes.
	EXPECT_EQ(st.st_mode & 07777, 0700u);

	// One mode for the group, one for others, and one that grants passage only. The last matters
	// too, since passage is enough to reach a socket whose name is known. Even with kCreate, an
	// existing directory is refused, not accepted after a repair.
	for (mode_t mode : {0750, 0705, 0711}) {
		chmod(path.c_str(), mode);
		RegistryDirectory directory;
		std::string error;
		EXPECT_EQ(directory.Open(RegistryDirectory::Missing::kCreate, &error), B_PERMISSION_DENIED)
			<< mode;
		EXPECT_NE(error.find("is open to others"), std::string::npos) << error;
		EXPECT_NE(error.find(path), std::string::npos) << error;
	}

	// A link in its place is not followed, whatever it points at.
	std::filesystem::remove_all(path);
	std::string elsewhere = home.MakeDir("elsewhere");
	// The link's target is itself private, so the refusal can only come from the link and not from
	// the mode behind it.
	chmod(elsewhere.c_str(), 0700);
	ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
	RegistryDirectory linked;
	std::string error;
	EXPECT_EQ(linked.Open(RegistryDirectory::Missing::kCreate, &error), B_PERMISSION_DENIED);

	// Ownership comes from the directory's status: someone else's is refused.
	ASSERT_EQ(stat(elsewhere.c_str(), &st), 0);
	// The expected uid is a parameter, so a foreign owner can be imitated with st_uid + 1, without
	// root or a second account.
	EXPECT_EQ(RegistryDirectory::CheckDirectory(st, st.st_uid, elsewhere, &error), B_OK);
	EXPECT_EQ(RegistryDirectory::CheckDirectory(st, st.st_uid + 1, elsewhere, &error),
		B_PERMISSION_DENIED);
	EXPECT_NE(error.find("belongs to uid"), std::string::npos) << error;
}

TEST(RegistryFrame, RoundTripAndMalformedBodies)
{
	RegistryFrame frame = MessageFrame(bekit_fourcc('a', 'b', 'o', 'u'), 3);
	std::string bytes = Encoded(frame);
	const uint8* raw = reinterpret_cast<const uint8*>(bytes.data());
	uint32 length = 0;
	ASSERT_EQ(RegistryFrame::DecodePrefix(raw, &length, nullptr), B_OK);
	ASSERT_EQ(length, bytes.size() - RegistryFrame::kPrefixSize);
	RegistryFrame decoded;
	// The 8 bytes skipped are the prefix: 4 of magic, then the body's length in 4 bytes, low byte
	// first.
	ASSERT_EQ(RegistryFrame::DecodeBody(raw + 8, length, &decoded, nullptr), B_OK);
	EXPECT_EQ(decoded.target, 3);
	EXPECT_EQ(decoded.signature, kSignature);
	BMessage message;
	ASSERT_EQ(decoded.Unflatten(&message), B_OK);
	EXPECT_EQ(message.what, bekit_fourcc('a', 'b', 'o', 'u'));

	// Each case damages its own copy of a valid body, so one fault does not hide another. As the
	// offsets below show, the kind is at 0, a reserved byte at 1, the signature's length at 2, the
	// target at 4 to 7, and the signature starts at 8, followed by the message.
	auto body = [&](std::function<void(std::string&)> change) {
		std::string b = bytes.substr(8);
		change(b);
		return b;
	};
	struct Case {
		const char* what;
		std::string body;
		const char* reason;
	} cases[] = {
		{"unknown kind", body([](std::string& b) { b[0] = 7; }), "unknown frame kind"},
		{"reserved byte set", body([](std::string& b) { b[1] = 1; }), "reserved"},
		{"no signature", body([](std::string& b) { b[2] = 0; }), "signature length"},
		{"signature past the end", body([](std::string& b) {
			 // The length now claims at least 255 bytes, so the signature would end at 263 or
			 // later. Cutting the body to 40 makes that past the end however large the flattened
			 // message is.
			 b[2] = char(0xff);
			 b.resize(40);
		 }),
			"past the end"},
		{"target below -1", body([](std::string& b) {
			 // fe ff ff ff, low byte first, is -2: the nearest value below the -1 that stands for
			 // the application.
			 b[4] = char(0xfe);
			 b[5] = b[6] = b[7] = char(0xff);
		 }),
			"target"},
		{"zero byte in the signature", body([](std::string& b) { b[9] = 0; }), "zero byte"},
		{"no message", body([](std::string& b) { b.resize(8 + strlen(kSignature)); }),
			"no message"},
		{"fixed part cut", std::string("\x01\x00\x05", 3), "too short"},
	};
	for (const Case& c : cases) {
		std::string error;
		RegistryFrame out;
		EXPECT_EQ(RegistryFrame::DecodeBody(reinterpret_cast<const uint8*>(c.body.data()),
					  c.body.size(), &out, &error),
			B_BAD_DATA)
			<< c.what;
		EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
	}

	std::string error;
	uint32 over = RegistryFrame::kMaxBody + 1;
	// The magic is kept, so only the length, one more than the largest allowed, can be the reason
	// for the refusal.
	std::string prefix = bytes.substr(0, 4)
		+ std::string{char(over), char(over >> 8), char(over >> 16), char(over >> 24)};
	EXPECT_EQ(
		RegistryFrame::DecodePrefix(reinterpret_cast<const uint8*>(prefix.data()), &length, &error),
		B_BAD_VALUE);
	EXPECT_NE(error.find("larger than"), std::string::npos);
	// Exactly one prefix of 8 bytes. Its last four, read as a length, would be 0x5448202f and far
	// too large; B_BAD_DATA instead of B_BAD_VALUE therefore shows that the magic is judged before
	// the length.
	prefix = "GET / HT";
	EXPECT_EQ(
		RegistryFrame::DecodePrefix(reinterpret_cast<const uint8*>(prefix.data()), &length, &error),
		B_BAD_DATA);
}

TEST(AppRegistry, PeerOfAnotherUserIsRefused)
{
	int pair[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
	// Both ends were made by this process, so the peer's uid is its own.
	EXPECT_TRUE(bekit::AppRegistry::PeerAllowed(pair[0]));
	close(pair[0]);
	close(pair[1]);
	if (geteuid() != 0)
		GTEST_SKIP() << "a second uid needs root";

	// A child that has become another user makes a socket pair and passes one end back.
	int channel[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
	pid_t child = fork();
	if (child == 0) {
		int theirs[2];
		// The order matters twice. The group goes first, because setgid would fail once root is
		// given up, and the socket pair is made last, because the kernel records the peer's uid
		// when the pair is created.
		if (setgid(65534) != 0 || setuid(65534) != 0
			|| socketpair(AF_UNIX, SOCK_STREAM, 0, theirs) != 0)
			_exit(1);
		// On a stream socket, a descriptor can only travel along with at least one byte of
		// ordinary data.
		char byte = 0;
		iovec io = {&byte, 1};
		char control[CMSG_SPACE(sizeof(int))] = {};
		msghdr header = {};
		header.msg_iov = &io;
		header.msg_iovlen = 1;
		header.msg_control = control;
		header.msg_controllen = sizeof control;
		cmsghdr* cmsg = CMSG_FIRSTHDR(&header);
		cmsg->cmsg_level = SOL_SOCKET;
		cmsg->cmsg_type = SCM_RIGHTS;
		cmsg->cmsg_len = CMSG_LEN(sizeof(int));
		memcpy(CMSG_DATA(cmsg), &theirs[0], sizeof(int));
		// _exit ends the child without running the destructors and exit handlers it inherited from
		// the test process.
		_exit(sendmsg(channel[1], &header, 0) == 1 ? 0 : 1);
	}
	char byte;
	iovec io = {&byte, 1};
	char control[CMSG_SPACE(sizeof(int))] = {};
	msghdr header = {};
	header.msg_iov = &io;
	header.msg_iovlen = 1;
	header.msg_control = control;
	header.msg_controllen = sizeof control;
	ASSERT_EQ(recvmsg(channel[0], &header, 0), 1);
	int status = 0;
	waitpid(child, &status, 0);
	ASSERT_EQ(status, 0);
	int received;
	// Copied out, since control data need not be aligned for an int.
	memcpy(&received, CMSG_DATA(CMSG_FIRSTHDR(&header)), sizeof(int));
	std::string why;
	EXPECT_FALSE(bekit::AppRegistry::PeerAllowed(received, &why));
	EXPECT_NE(why.find("uid 65534"), std::string::npos) << why;
	close(received);
	close(channel[0]);
	close(channel[1]);
}

// One probe serves the whole test and its output accumulates, so a step needs a code or target of
// its own: a line left by an earlier step would satisfy a later wait at once.
TEST(AppRegistry, RunningApplicationTakesMessagesFromOtherPrograms)
{
	TempHome home;
	ProcessRunner app({Probe("single")}, home.Root() + "/first");
	ASSERT_TRUE(app.WaitForOutput("ready\n", 20)) << app.Errors();
	struct stat st;
	ASSERT_EQ(stat((home.Runtime() + "/bekit").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0700u);

	// hey: to a window, to the application, to a window that does not exist.
	EXPECT_EQ(Hey({"--window", "0", kSignature, "abou"}), 0);
	EXPECT_TRUE(app.WaitForOutput("window 0: 'abou'\n", 10)) << app.Output();
	EXPECT_EQ(Hey({kSignature, "'abou'"}), 0);
	EXPECT_TRUE(app.WaitForOutput("app: 'abou'\n", 10)) << app.Output();
	// The upper-case signature must find the same socket. 'quit' sent to a window is only
	// reported; the probe ends on it only when it reaches the application, so the later steps
	// still have a process to talk to.
	EXPECT_EQ(Hey({"--window", "1", "APPLICATION/X-VND.BEKIT-PROBE", "quit"}), 0);
	EXPECT_TRUE(app.WaitForOutput("window 1: 'quit'\n", 10)) << app.Output();
	std::string errors;
	EXPECT_EQ(Hey({"--window", "2", kSignature, "abou"}, &errors), 1);
	EXPECT_NE(errors.find("has no window 2"), std::string::npos) << errors;
	EXPECT_EQ(Hey({"--window", "x", kSignature, "abou"}, &errors), 2);
	EXPECT_EQ(Hey({kSignature, "toolong"}, &errors), 2);
	EXPECT_NE(errors.find("usage: hey"), std::string::npos);

	// Frames that are malformed, too large or meant for someone else are dropped, each with a
	// warning, and the application goes on.
	std::string socket = SocketPath(home, RegistryDirectory::SocketName(kSignature));
	std::string good = Encoded(MessageFrame(bekit_fourcc('g', 'o', 'o', 'd')));
	// Only the length field is replaced. 00 00 00 10 reads as 0x10000000, or 268435456 bytes,
	// which must be refused by the number alone; ff 00 00 00 in the next frame promises 255 bytes,
	// more than follow.
	std::string oversize = good.substr(0, 4) + std::string("\x00\x00\x00\x10", 4) + good.substr(8);
	std::string lying = good.substr(0, 4) + std::string("\xff\x00\x00\x00", 4) + good.substr(8);
	std::string garbled = good;
	garbled[garbled.size() - 3] ^= 0x55;
	EXPECT_EQ(SendRaw(socket, "GET / HTTP/1.0\r\n\r\n"), B_BAD_DATA);
	EXPECT_TRUE(app.WaitForErrors("bad magic", 10)) << app.Errors();
	EXPECT_EQ(SendRaw(socket, oversize), B_BAD_VALUE);
	EXPECT_TRUE(app.WaitForErrors("larger than the", 10)) << app.Errors();
	EXPECT_EQ(SendRaw(socket, lying), B_IO_ERROR);
	EXPECT_TRUE(app.WaitForErrors("frame truncated", 10)) << app.Errors();
	// 20 bytes are the prefix, the 8 fixed bytes of the body and 4 characters of the signature, so
	// the input ends inside the signature.
	EXPECT_EQ(SendRaw(socket, good.substr(0, 20)), B_IO_ERROR);
	EXPECT_EQ(
		SendRaw(socket,
			Encoded(MessageFrame(bekit_fourcc('a', 'b', 'o', 'u'), -1, "application/x-vnd.other"))),
		B_MISMATCHED_VALUES);
	EXPECT_TRUE(app.WaitForErrors("application/x-vnd.other", 10)) << app.Errors();
	// The damage lies in the flattened message, behind an intact header. The status is not
	// compared; what counts is that the next good frame is still delivered.
	SendRaw(socket, garbled);
	EXPECT_EQ(SendRaw(socket, good), B_OK);
	EXPECT_TRUE(app.WaitForOutput("app: 'good'\n", 10)) << app.Output();
	EXPECT_TRUE(app.Running());

	// A second start hands its launch over and ends at once, without a window of its own.
	ProcessRunner second({Probe("single")}, home.Root() + "/second");
	EXPECT_EQ(second.Wait(20), 0) << second.Errors();
	EXPECT_EQ(second.Output().find("ready"), std::string::npos) << second.Output();
	EXPECT_TRUE(app.WaitForOutput("activated\n", 10)) << app.Output();

	// A messenger by signature, as any kit program holds one.
	bekit::AppRegistry::InstallMessengerHooks();
	status_t result = B_ERROR;
	BMessenger messenger(kSignature, -1, &result);
	EXPECT_EQ(result, B_OK);
	EXPECT_TRUE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage(bekit_fourcc('m', 's', 'g', 'r')), B_OK);
	EXPECT_TRUE(app.WaitForOutput("app: 'msgr'\n", 10)) << app.Output();
	BMessage big(bekit_fourcc('b', 'i', 'g', 'm'));  // as a launch with many files would be
	// 3145728 bytes, far more than a socket usually buffers, so the frame has to pass in many
	// partial writes and reads and still arrive as one message.
	big.AddString("text", std::string(3 << 20, 'x').c_str());
	EXPECT_EQ(messenger.SendMessage(&big), B_OK);
	EXPECT_TRUE(app.WaitForOutput("app: 'bigm'\n", 10)) << app.Output();
	BMessenger nobody("application/x-vnd.nobody", -1, &result);
	EXPECT_EQ(result, B_LAUNCH_FAILED_APP_NOT_FOUND);
	EXPECT_FALSE(nobody.IsValid());

	// A launch by another program: activation, then its message to the application.
	EXPECT_TRUE(bekit::AppRegistry::IsRunning(kSignature));
	EXPECT_FALSE(bekit::AppRegistry::IsRunning("application/x-vnd.nobody"));
	BMessage launch(bekit_fourcc('l', 'n', 'c', 'h'));
	EXPECT_EQ(bekit::AppRegistry::Launch(kSignature, &launch), B_OK);
	EXPECT_TRUE(app.WaitForOutput("activated\napp: 'lnch'\n", 10)) << app.Output();
	// The second start has already left an "activated" in the output. Equality means that the last
	// activation is the one directly before 'lnch', with none after it.
	EXPECT_EQ(app.Output().find("activated\napp: 'lnch'"), app.Output().rfind("activated"));
	EXPECT_EQ(bekit::AppRegistry::Launch("application/x-vnd.nobody", &launch), B_BAD_PORT_ID);

	EXPECT_EQ(Hey({kSignature, "quit"}), 0);
	EXPECT_EQ(app.Wait(20), 0) << app.Errors();
	// "exit" straight after 'quit' shows that Run returned, and with it that the process was not
	// simply killed. The socket is looked for only after Wait, since it may still exist while the
	// application is ending.
	EXPECT_NE(app.Output().find("app: 'quit'\nexit\n"), std::string::npos) << app.Output();
	EXPECT_NE(access(socket.c_str(), F_OK), 0) << "socket left behind";
	EXPECT_EQ(Hey({kSignature, "quit"}, &errors), 1);
	EXPECT_NE(errors.find("no application with signature application/x-vnd.bekit-probe is running"),
		std::string::npos)
		<< errors;
}

TEST(AppRegistry, StaleSocketOfACrashedRunIsReplaced)
{
	TempHome home;
	{
		ProcessRunner crashed({Probe("single")}, home.Root() + "/crashed");
		ASSERT_TRUE(crashed.WaitForOutput("ready\n", 20)) << crashed.Errors();
	}  // killed with SIGKILL: its socket stays
	std::string socket = SocketPath(home, RegistryDirectory::SocketName(kSignature));
	ASSERT_EQ(access(socket.c_str(), F_OK), 0);
	// The file is there but nobody listens, so the connection fails. A new start can therefore not
	// take the file's presence as a sign of a running application, and it must clear the old name
	// before it can bind its own socket there.
	EXPECT_EQ(ConnectRaw(socket), -1);

	ProcessRunner app({Probe("single")}, home.Root() + "/app");
	ASSERT_TRUE(app.WaitForOutput("ready\n", 20)) << app.Errors();
	EXPECT_EQ(Hey({kSignature, "abou"}), 0);
	EXPECT_TRUE(app.WaitForOutput("app: 'abou'\n", 10)) << app.Output();
}

TEST(AppRegistry, MultipleLaunchRunsSideBySide)
{
	TempHome home;
	ProcessRunner first({Probe("multi")}, home.Root() + "/first");
	ProcessRunner second({Probe("multi")}, home.Root() + "/second");
	ASSERT_TRUE(first.WaitForOutput("ready\n", 20)) << first.Errors();
	ASSERT_TRUE(second.WaitForOutput("ready\n", 20)) << second.Errors();
	EXPECT_EQ(Hey({kSignature, "abou"}), 0);
	// Either process may get the message. The zero timeouts only look, so the loop can ask both in
	// turn for up to four seconds instead of spending the time on one.
	auto reached = [&] {
		return first.WaitForOutput("app: 'abou'", 0) || second.WaitForOutput("app: 'abou'", 0);
	};
	for (int i = 0; i < 200 && !reached(); i++)
		usleep(20000);
	EXPECT_TRUE(reached());
}

TEST(AppRegistry, SignatureDifferingFromTheResourcesIsAnError)
{
	TempHome home;
	std::string output, errors;
	// Status 1 with no "ready" means that the probe stops before ReadyToRun, and the message names
	// both signatures.
	EXPECT_EQ(RunToEnd({Probe("single"), "application/x-vnd.impostor"}, &output, &errors), 1);
	EXPECT_NE(errors.find("application/x-vnd.impostor"), std::string::npos) << errors;
	EXPECT_NE(errors.find("application/x-vnd.bekit-probe"), std::string::npos) << errors;
	EXPECT_EQ(output.find("ready"), std::string::npos);
	// Case alone is no difference: MIME types ignore it.
	ProcessRunner app({Probe("single"), "Application/X-Vnd.Bekit-Probe"}, home.Root() + "/app");
	EXPECT_TRUE(app.WaitForOutput("ready\n", 20)) << app.Errors();
}

TEST(AppRegistry, UnsafeDirectoryIsRefusedButTheApplicationRuns)
{
	TempHome home;
	// Made before the probe starts, so the registry finds a directory others can read instead of
	// creating a private one.
	std::string directory = home.MakeDir("run/bekit");
	chmod(directory.c_str(), 0755);
	ProcessRunner app({Probe("single")}, home.Root() + "/app");
	ASSERT_TRUE(app.WaitForOutput("ready\n", 20)) << app.Errors();
	EXPECT_NE(app.Errors().find("is open to others"), std::string::npos) << app.Errors();
	// The refused directory stays without a socket: the application works but cannot be reached.
	// hey examines the directory itself and gives the same reason.
	EXPECT_NE(access(SocketPath(home, RegistryDirectory::SocketName(kSignature)).c_str(), F_OK), 0);
	std::string errors;
	EXPECT_EQ(Hey({kSignature, "abou"}, &errors), 1);
	EXPECT_NE(errors.find("is open to others"), std::string::npos) << errors;
}

TEST(AppRegistry, ConnectionFromAnotherUserIsRefused)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "a second uid needs root";
	// Below a directory the other user may pass through, wherever the build tree is.
	TempHome home(Unprivileged::HomeBase());
	ProcessRunner app({Probe("single")}, home.Root() + "/app");
	ASSERT_TRUE(app.WaitForOutput("ready\n", 20)) << app.Errors();
	// Open the way for the other user, so that only the peer check stands in it.
	std::string socket = SocketPath(home, RegistryDirectory::SocketName(kSignature));
	// Must come after "ready". Loosened earlier, the directory would be refused at start-up and
	// there would be no socket to connect to.
	for (const std::string& path : {home.Root(), home.Runtime(), home.Runtime() + "/bekit"})
		chmod(path.c_str(), 0711);
	chmod(socket.c_str(), 0777);
	// Encoded before the fork, so the child does not run the expectations inside the helpers.
	std::string frame = Encoded(MessageFrame(bekit_fourcc('e', 'v', 'i', 'l')));
	pid_t child = fork();
	if (child == 0) {
		if (setgid(65534) != 0 || setuid(65534) != 0)
			_exit(10);
		// No answer (or a reset): refused before anything was read.
		int32 result = SendRaw(socket, frame);
		// 0 stands for a refusal, seen as no answer or a failed send; 12 for no connection at all,
		// 11 for a status that did come back, and 10 above for a failed change of user. 12 is kept
		// apart because a connection that never reached the socket proves nothing about the peer
		// check.
		_exit(result == 1 || result == 3 ? 0 : result == 2 ? 12 : 11);
	}
	int status = 0;
	waitpid(child, &status, 0);
	ASSERT_NE(WEXITSTATUS(status), 12) << "the other user cannot reach " << socket;
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_TRUE(app.WaitForErrors("refused a connection", 10)) << app.Errors();
	EXPECT_NE(app.Errors().find("uid 65534"), std::string::npos) << app.Errors();
	// The same socket with the same loosened modes still serves the application's own user, so the
	// uid alone made the difference.
	EXPECT_EQ(SendRaw(socket, Encoded(MessageFrame(bekit_fourcc('g', 'o', 'o', 'd')))), B_OK);
	EXPECT_TRUE(app.WaitForOutput("app: 'good'\n", 10));
	// Looked for only after 'good' has arrived, which gives an accepted earlier message time to
	// show up.
	EXPECT_EQ(app.Output().find("evil"), std::string::npos);
}
