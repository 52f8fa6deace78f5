// Captures what the process writes to standard output (file descriptor 1, from any thread)
// between construction and Take().
#pragma once

#include <string>

class ConsoleCapture {
public:
	ConsoleCapture();
	~ConsoleCapture();
	ConsoleCapture(const ConsoleCapture&) = delete;
	ConsoleCapture& operator=(const ConsoleCapture&) = delete;

	// Stops capturing and answers everything written since the start.
	std::string Take();
	// Everything written so far, capture going on.
	std::string Peek() const;

private:
	int fSaved;
	std::string fPath;
};

// What FL_app::error_check writes for `label` and `status`.
std::string Report(const char* label, int status);
