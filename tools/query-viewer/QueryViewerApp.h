// The saved-query viewer: one window per saved query file it is given (as arguments or as
// refs); it quits when its last window closes.
#pragma once

#include <string>
#include <vector>

#include <Application.h>

extern const char* const kQueryViewerSignature;

class QueryViewerApp : public BApplication {
public:
	enum : uint32 {
		kWindowClosed = bekit_fourcc('w', 'c', 'l', 's'),
	};

	explicit QueryViewerApp(std::vector<std::string> files);

	void ReadyToRun() override;
	void RefsReceived(BMessage* message) override;
	void MessageReceived(BMessage* message) override;

private:
	void OpenWindow(const std::string& path);

	std::vector<std::string> fFiles;
	int32 fWindows;
};
