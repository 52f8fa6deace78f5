// Refs for the files of a run, made once per directory. A node opened by ref has its
// directory checked with one stat; opened by path, the whole directory path is resolved
// through links again for every file.
#pragma once

#include <string>

#include <EntryRef.h>
#include <SupportDefs.h>

class DirectoryRefs {
public:
	// The ref of the file at path; the first file of a directory is looked up in full,
	// the next ones in the same directory reuse its directory.
	status_t For(const std::string& path, entry_ref* ref);

private:
	std::string fDirectory;  // path up to and including its last slash
	entry_ref fLast;
	bool fKnown = false;
};
