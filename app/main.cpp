#include <cstdio>
#include <string>

#include <DisplayAvailable.h>

#include "FL_app.h"
#include "ProgramManual.h"

int main(int argc, char** argv)
{
	// --help and --version are answered without starting; any other argument is ignored, as
	// the program takes none.
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	// A window no one can see would leave the program running for ever, from ssh say.
	if (std::string why; !bekit::DisplayAvailable(&why)) {
		std::fprintf(stderr, "velorin: %s\n", why.c_str());
		return 1;
	}
	// The console trace is read as it happens, also through a pipe: a line at a time.
	setvbuf(stdout, nullptr, _IOLBF, 0);
	// Never destroyed: the process ends right after Run returns.
	FL_app* app = new FL_app();
	app->Run();
	return 0;
}
