/*
 * Runs submitted tasks on a fixed set of threads that share one queue. Submit queues a task and
 * wakes a worker, which runs it outside the lock and then marks it done for Wait and Done to see.
 * Tasks start in queue order but may finish in any order.
 */
#include "WriterPool.h"

#include <algorithm>

WriterPool::WriterPool(unsigned threads)
{
	for (unsigned i = 0; i < threads; i++)
		fThreads.emplace_back(&WriterPool::Work, this);
}

WriterPool::~WriterPool()
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fStop = true;
	}
	fQueued.notify_all();
	for (std::thread& thread : fThreads)
		thread.join();
}

unsigned WriterPool::DefaultThreads()
{
	// Beyond four writers the file system's journal is what waits; they also leave cores
	// to other programs.
	unsigned cores = std::thread::hardware_concurrency();
	return cores <= 1 ? 0 : std::min(cores - 1, 4u);
}

void WriterPool::Submit(Task* task)
{
	task->done = false;
	if (fThreads.empty()) {
		task->work();
		task->done = true;
		return;
	}
	{
		std::lock_guard<std::mutex> guard(fLock);
		fQueue.push_back(task);
	}
	fQueued.notify_one();
}

void WriterPool::Wait(Task* task)
{
	std::unique_lock<std::mutex> guard(fLock);
	fFinished.wait(guard, [task] { return task->done; });
}

bool WriterPool::Done(Task* task)
{
	std::lock_guard<std::mutex> guard(fLock);
	return task->done;
}

void WriterPool::Work()
{
	for (;;) {
		Task* task;
		{
			std::unique_lock<std::mutex> guard(fLock);
			fQueued.wait(guard, [this] { return fStop || !fQueue.empty(); });
			// Stopping alone does not end a worker: tasks still queued are run first, so the
			// destructor waits for them.
			if (fQueue.empty())
				return;
			task = fQueue.front();
			fQueue.pop_front();
		}
		task->work();
		{
			std::lock_guard<std::mutex> guard(fLock);
			task->done = true;
		}
		// Waiters may be after different tasks, so each one wakes and checks its own.
		fFinished.notify_all();
	}
}
