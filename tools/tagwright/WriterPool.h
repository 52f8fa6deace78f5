// Threads that write the attributes of several files at once: most of a file's writing
// time is the file system's, and writes to different files overlap well. The caller hands
// out tasks in its own order and takes their results in that order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WriterPool {
public:
	struct Task {
		std::function<void()> work;
		bool done = false;  // guarded by the pool
	};

	// threads 0 runs each task in Submit.
	explicit WriterPool(unsigned threads);
	~WriterPool();

	WriterPool(const WriterPool&) = delete;
	WriterPool& operator=(const WriterPool&) = delete;

	// The task must stay where it is until Wait returned for it.
	void Submit(Task* task);
	void Wait(Task* task);
	// Whether the task has run (without waiting).
	bool Done(Task* task);

	// Writer threads for this machine: none on a single core, at most four.
	static unsigned DefaultThreads();

private:
	void Work();

	std::mutex fLock;
	std::condition_variable fQueued;
	std::condition_variable fFinished;
	std::deque<Task*> fQueue;
	bool fStop = false;
	std::vector<std::thread> fThreads;
};
