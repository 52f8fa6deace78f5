// Standard output sent to a file while an instance lives, so the program's console trace
// costs what writing it to a file costs and stays out of the benchmark's own report.
#pragma once

#include <string>

class ConsoleRedirect {
public:
	explicit ConsoleRedirect(const std::string& path);
	~ConsoleRedirect();
	ConsoleRedirect(const ConsoleRedirect&) = delete;
	ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

	bool IsOpen() const { return fSaved >= 0; }
	// Empties the file, so it holds only what the next run prints.
	void Truncate();

private:
	int fSaved = -1;
};
