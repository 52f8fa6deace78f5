// bekit-ui-sample: shows SampleWindow and exits once it has been closed.
#include <Looper.h>
#include <OS.h>

#include "LooperInspector.h"
#include "SampleWindow.h"

int main()
{
	SampleWindow* window = new SampleWindow();
	int32 id = window->bekit_Id();
	window->Show();
	for (;;) {
		BLooper* looper = bekit::LooperInspector::LockLooper(id);
		if (looper == nullptr)
			break;
		looper->Unlock();
		snooze(20000);
	}
	return 0;
}
