// KeeperLock: one keeper per user and data directory. The keeper holds an open file
// description write lock on <data>/bekit/indexd.lock (KeeperLauncher.h), holding its pid,
// for as long as it runs; the kernel drops it when the process ends however it ends, so a
// killed keeper never blocks the next one. While it has a write transaction open on an
// index it also holds the file's second byte, so that a writer kept waiting can name it. The directory gets the index directory's checks
// (the user's own, closed to others), and the lock file is opened without following links.
#pragma once

#include <string>

#include <SupportDefs.h>

class KeeperLock {
public:
	KeeperLock() = default;
	~KeeperLock();
	KeeperLock(const KeeperLock&) = delete;
	KeeperLock& operator=(const KeeperLock&) = delete;

	// B_OK with the lock held; B_BUSY when another keeper holds it; else a failure, with
	// `error` naming the file.
	status_t Take(const std::string& dataDir, std::string* error);
	const std::string& Path() const { return fPath; }
	const std::string& Directory() const { return fDirectory; }

	// Asks the keeper of `dataDir` to end (SIGTERM) and waits until it has. False when
	// none ran.
	static bool Stop(const std::string& dataDir);
	// Held while the keeper catches a tree up (KeeperLauncher::CatchingUp).
	static void MarkCatchingUp(bool catchingUp);

private:
	// The index kit's write mark (IndexWriteMark.h).
	static void MarkWriting(bool writing);
	static int sMarkFd;

	int fFd = -1;
	std::string fPath;
	std::string fDirectory;
};
