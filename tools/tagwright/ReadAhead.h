// Reads the tags of the files ahead of the one being written, on threads of its own, so
// that TagLib's reading overlaps the attribute writes instead of adding to them. Results
// are handed out in the files' order: whatever the run prints stays as it would be when
// reading one file after the other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TagReader.h"
#include "TrackInfo.h"

class ReadAhead {
public:
	struct Item {
		TagReader::Result result = TagReader::kFailed;
		TrackInfo info;
		std::string error;
	};

	// threads 0 reads each file in Take. At most window files are read ahead of the one
	// last taken, so memory stays bounded on any library size.
	ReadAhead(const std::vector<std::string>& files, unsigned threads, size_t window = 256);
	~ReadAhead();

	ReadAhead(const ReadAhead&) = delete;
	ReadAhead& operator=(const ReadAhead&) = delete;

	// The result for files[index]; indexes are taken in order, each once.
	Item Take(size_t index);

	// Reader threads for this machine: none on a single core.
	static unsigned DefaultThreads();

private:
	struct Slot {
		bool ready = false;
		Item item;
	};

	void Work();

	const std::vector<std::string>& fFiles;
	std::vector<Slot> fSlots;  // files[i] in fSlots[i % size]
	std::mutex fLock;
	std::condition_variable fReady;
	std::condition_variable fRoom;
	size_t fNext = 0;   // next file a reader claims
	size_t fTaken = 0;  // files handed out so far
	bool fStop = false;
	std::vector<std::thread> fThreads;
};
