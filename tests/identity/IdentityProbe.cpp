// A small kit application for the identity tests. It reports on standard output what reaches
// it: "ready", "app: CODE", "window N: CODE", "activated", and "exit" when Run returns. Two
// loopers stand in for its windows 0 and 1 (the registry addresses windows as loopers).
// argv[1], when given, is the signature passed to BApplication.
#include <Application.h>
#include <Looper.h>
#include <Message.h>

#include "LooperInspector.h"
#include "registry/AppRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Code(uint32 what)
{
	std::string code;
	for (int shift = 24; shift >= 0; shift -= 8)
		code.push_back(char(what >> shift));
	return "'" + code + "'";
}

void Report(const std::string& line)
{
	printf("%s\n", line.c_str());
	fflush(stdout);
}

class ProbeWindow : public BLooper {
public:
	explicit ProbeWindow(int index) : BLooper("probe window"), fIndex(index)
	{
		bekit::LooperInspector::MarkWindow(this);
	}
	void MessageReceived(BMessage* message) override
	{
		Report("window " + std::to_string(fIndex) + ": " + Code(message->what));
	}

private:
	int fIndex;
};

class ProbeApp : public BApplication {
public:
	explicit ProbeApp(const char* signature) : BApplication(signature) {}
	void ReadyToRun() override
	{
		for (int i = 0; i < 2; i++)
			(new ProbeWindow(i))->Run();
		Report("ready");
	}
	void MessageReceived(BMessage* message) override
	{
		Report("app: " + Code(message->what));
		if (message->what == bekit_fourcc('q', 'u', 'i', 't'))
			Quit();
	}
};

}  // namespace

int main(int argc, char** argv)
{
	const char* signature = argc > 1 ? argv[1] : "application/x-vnd.bekit-probe";
	bekit::AppRegistry::SetActivateHandler([] { Report("activated"); });
	ProbeApp* app = new ProbeApp(signature);
	app->Run();
	Report("exit");
	return 0;
}
