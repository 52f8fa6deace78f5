// stalled-start: a kit application whose start-up never ends, as one held up in a blocking
// call would be. ReadyToRun says "starting" on standard output, then waits for ever
// (through every signal): only the kit's handling of a signal can end it.
#include <Application.h>

#include <cstdio>
#include <unistd.h>

namespace {

class StalledApp : public BApplication {
public:
	StalledApp() : BApplication("application/x-vnd.bekit-test-stalled-start") {}

	void ReadyToRun() override
	{
		std::puts("starting");
		std::fflush(stdout);
		for (;;)
			pause();
	}
};

}  // namespace

int main()
{
	StalledApp app;
	app.Run();
	return 0;
}
