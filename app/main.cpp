#include <cstdio>

#include "FL_app.h"

int main()
{
	// The console trace is read as it happens, also through a pipe: a line at a time.
	setvbuf(stdout, nullptr, _IOLBF, 0);
	// Never destroyed: the process ends right after Run returns.
	FL_app* app = new FL_app();
	app->Run();
	return 0;
}
