/*
 * Sets up environment variables that a launched recorder inherits, then reads back the files it
 * leaves and the lines of the launch trace. Both can appear after the launch call has returned, so
 * the waiting functions poll, reading everything afresh on each round. At the deadline they hand
 * back what there is, a shorter list or an empty string, and leave the verdict to the test.
 */
#include "LaunchFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

#include <Entry.h>

void LaunchFixture::SetUp()
{
	fRecords = fHome.MakeDir("records");
	fTrace = fHome.Root() + "/trace.jsonl";
	setenv("BEKIT_RECORDER_DIR", fRecords.c_str(), 1);
	setenv("BEKIT_TRACE", fTrace.c_str(), 1);
	// An exit status left over in the environment would otherwise become the status of each
	// recorder started here.
	unsetenv("BEKIT_RECORDER_EXIT");
}

void LaunchFixture::TearDown()
{
	unsetenv("BEKIT_RECORDER_DIR");
	unsetenv("BEKIT_TRACE");
	unsetenv("BEKIT_RECORDER_EXIT");
}

std::string LaunchFixture::WriteEntry(const std::string& name, const std::string& exec,
	const std::string& extraKeys) const
{
	return fHome.WriteFile("home/.local/share/applications/" + name,
		"[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extraKeys);
}

std::string LaunchFixture::MakeFile(const std::string& relative, const std::string& type) const
{
	std::string path = fHome.WriteFile(relative, "x");
	if (!type.empty()) {
		EXPECT_EQ(0, setxattr(path.c_str(), "user.BEOS:TYPE", type.c_str(), type.size() + 1, 0))
			<< path;
	}
	return path;
}

entry_ref LaunchFixture::RefFor(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(B_OK, BEntry(path.c_str()).GetRef(&ref)) << path;
	return ref;
}

std::vector<LaunchFixture::Record> LaunchFixture::WaitForRecords(size_t count, int timeoutMs) const
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	std::vector<Record> records;
	for (;;) {
		// Starting over on each round keeps a record from being listed twice.
		records.clear();
		if (DIR* d = opendir(fRecords.c_str())) {
			while (dirent* e = readdir(d)) {
				std::string name = e->d_name;
				// A file still being written ends in ".part" and is passed over. The size check
				// asks for at least one character before ".args".
				if (name.size() < 6 || name.compare(name.size() - 5, 5, ".args") != 0)
					continue;
				Record r;
				// atoi stops at the dot: "4711.args" gives 4711.
				r.pid = atoi(name.c_str());
				std::string data = ReadWholeFile(fRecords + "/" + name);
				size_t start = 0;
				// Each argument ends with a NUL, so "--rec\0\0" gives "--rec" and an empty
				// argument, which is kept.
				for (size_t nul; (nul = data.find('\0', start)) != std::string::npos;
					 start = nul + 1)
					r.args.push_back(data.substr(start, nul - start));
				// The recorder writes .fds before .args, so this file is complete by now.
				std::istringstream fds(
					ReadWholeFile(fRecords + "/" + std::to_string(r.pid) + ".fds"));
				for (int fd; fds >> fd;)
					r.fds.push_back(fd);
				records.push_back(r);
			}
			closedir(d);
		}
		// Checked after the scan, so even a timeout of 0 looks once. Surplus records are returned
		// too, which lets a test notice them.
		if (records.size() >= count || std::chrono::steady_clock::now() > deadline)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	std::sort(records.begin(), records.end(),
		[](const Record& a, const Record& b) { return a.pid < b.pid; });
	return records;
}

std::vector<std::string> LaunchFixture::TraceLines() const
{
	std::vector<std::string> lines;
	std::istringstream in(ReadWholeFile(fTrace));
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

std::string LaunchFixture::WaitForTrace(const std::vector<std::string>& parts, int timeoutMs) const
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		for (const std::string& line : TraceLines()) {
			bool all = std::all_of(parts.begin(), parts.end(),
				[&line](const std::string& p) { return line.find(p) != std::string::npos; });
			if (all)
				return line;
		}
		if (std::chrono::steady_clock::now() > deadline)
			return "";
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}
