// bench-plain-window: the kit's plainest program, an application that shows one empty
// window of the program's size and runs until it is asked to quit (SIGTERM, `hey … quit`).
// bench_first_frame measures the program's start-up against it.
#include <Application.h>
#include <Rect.h>
#include <Window.h>

namespace {

class PlainApp : public BApplication {
public:
	PlainApp() : BApplication("application/x-vnd.bekit-bench-plain") {}

	void ReadyToRun() override
	{
		(new BWindow(BRect(100, 100, 295, 580), "Plain", B_TITLED_WINDOW, 0))->Show();
	}
};

}  // namespace

int main()
{
	PlainApp app;
	app.Run();
	return 0;
}
