// hey: delivers a message with a four-character code to a running application or to one of
// its windows.
//   hey [--window N] SIGNATURE CODE
#include <Errors.h>
#include <Message.h>
#include <Messenger.h>

#include "registry/AppRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ProgramManual.h"

namespace {

int Usage()
{
	fprintf(stderr,
		"usage: hey [--window N] SIGNATURE CODE\n"
		"  CODE is four characters, e.g. quit or 'abou'\n");
	return 2;
}

bool ParseCode(std::string text, uint32* code)
{
	// Accepts the code as C++ source writes it: the six characters 'abou' with their quotes become
	// abou.
	if (text.size() == 6 && text.front() == '\'' && text.back() == '\'')
		text = text.substr(1, 4);
	if (text.size() != 4)
		return false;
	for (char c : text) {
		// Only printable ASCII passes. Where char is signed, bytes from 0x80 up are negative and
		// fail the first test.
		if (c < 0x20 || c > 0x7e)
			return false;
	}
	*code = bekit_fourcc(text[0], text[1], text[2], text[3]);
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	// -1 means that no --window was given; numbers accepted from the command line start at 0, so
	// the two cannot be confused.
	int32 window = -1;
	int at = 1;
	if (at < argc && strcmp(argv[at], "--window") == 0) {
		if (at + 1 >= argc)
			return Usage();
		char* end = nullptr;
		long n = strtol(argv[at + 1], &end, 10);
		// Empty text needs its own test, because strtol then leaves end at the terminating NUL, as
		// it does after a good number. "12x" stops at the x and is refused, and the upper limit
		// keeps the cast to int32 exact.
		if (argv[at + 1][0] == '\0' || *end != '\0' || n < 0 || n > 0x7fffffff)
			return Usage();
		window = int32(n);
		at += 2;
	}
	if (argc - at != 2)
		return Usage();
	const char* signature = argv[at];
	uint32 code;
	if (!ParseCode(argv[at + 1], &code))
		return Usage();

	bekit::AppRegistry::InstallMessengerHooks();
	BMessenger messenger = BMessenger::bekit_Remote(signature, window);
	BMessage message(code);
	status_t status = messenger.SendMessage(&message);
	// The two likeliest mistakes, a wrong window number and an application that is not running,
	// get messages of their own; other errors show the kit's description.
	if (status == B_BAD_INDEX) {
		fprintf(stderr, "hey: %s has no window %d\n", signature, int(window));
		return 1;
	}
	if (status == B_BAD_PORT_ID) {
		fprintf(stderr, "hey: no application with signature %s is running\n", signature);
		return 1;
	}
	if (status != B_OK) {
		fprintf(stderr, "hey: cannot deliver to %s: %s\n", signature,
			bekit_status_description(status));
		return 1;
	}
	return 0;
}
