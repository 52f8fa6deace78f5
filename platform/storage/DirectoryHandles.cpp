/*
 * Keeps directory handles in a list ordered by last use, with a hash index of iterators into it;
 * both change together under fLock. Callers try Find first and fall back to Open, which hands out
 * a handle even when the capacity is 0 and nothing is kept. Handles are shared, so dropping one
 * here closes its descriptor only when no caller holds it.
 */
#include "DirectoryHandles.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bekit {

size_t DirectoryHandles::KeyHash::operator()(const Key& key) const
{
	size_t hash = std::hash<std::string>()(key.path);
	hash ^= size_t(key.inode) * 0x9e3779b97f4a7c15ull;
	return hash ^ size_t(key.device);
}

size_t DirectoryHandles::DefaultCapacity()
{
	const size_t kMost = 256;
	struct rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
		return 0;
	if (limit.rlim_cur == RLIM_INFINITY)
		return kMost;
	// A soft limit of 1024 gives 64 handles, 4096 and above give 256, and a limit below 16 gives
	// 0, which turns caching off.
	size_t share = size_t(limit.rlim_cur / 16);
	return share < kMost ? share : kMost;
}

namespace {

// The fork handlers take no arguments and capture nothing, so they reach the cache through this
// pointer.
DirectoryHandles* sDefault = nullptr;

}  // namespace

DirectoryHandles& DirectoryHandles::Default()
{
	// Never destroyed: handles may be in use while the process exits. It keeps nothing
	// unless a program asks (SetCapacity): measured again and again, directories kept open
	// between calls gained nothing over reaching each entry by its path.
	static DirectoryHandles* handles = [] {
		sDefault = new DirectoryHandles(0);
		// A child forked while another thread held the lock must not find it held.
		pthread_atfork([] { sDefault->fLock.lock(); }, [] { sDefault->fLock.unlock(); },
			[] { sDefault->fLock.unlock(); });
		return sDefault;
	}();
	return *handles;
}

DirectoryHandles::DirectoryHandles(size_t capacity) : fCapacity(capacity)
{}

DirectoryHandles::~DirectoryHandles()
{}

std::shared_ptr<const DirectoryHandle> DirectoryHandles::Find(dev_t device, ino_t inode,
	const std::string& path)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fIndex.find(Key{device, inode, path});
	if (found == fIndex.end())
		return nullptr;
	Entry& entry = *found->second;
	if (!entry.stamp.Holds()) {
		// Past the read cache's rule: kept again only while its directory is not removed.
		ReadCache::Stamp stamp = ReadCache::Stamp::Now();
		if (entry.handle->IsRemoved()) {
			fEntries.erase(found->second);
			fIndex.erase(found);
			return nullptr;
		}
		entry.stamp = stamp;
	}
	// Splicing moves the list node without invalidating iterators, so the index needs no update.
	fEntries.splice(fEntries.begin(), fEntries, found->second);
	return entry.handle;
}

std::shared_ptr<const DirectoryHandle> DirectoryHandles::Open(dev_t device, const std::string& path)
{
	ReadCache::Stamp stamp = ReadCache::Stamp::Now();
	int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return nullptr;
	struct stat st;
	if (fstat(fd, &st) != 0) {
		// close may change errno, and callers are promised the error of the failed call.
		int error = errno;
		close(fd);
		errno = error;
		return nullptr;
	}
	auto handle = std::make_shared<const DirectoryHandle>(fd, st.st_ino);
	// The directory was opened without the lock, so a slow file system does not hold up other
	// threads. Two threads may open the same one; the later Insert replaces the earlier handle.
	Insert(Key{device, st.st_ino, path}, handle, stamp);
	return handle;
}

void DirectoryHandles::Insert(Key key, std::shared_ptr<const DirectoryHandle> handle,
	ReadCache::Stamp stamp)
{
	std::lock_guard<std::mutex> guard(fLock);
	// Needed before the eviction loop, which with a capacity of 0 would go on to call back() on an
	// empty list.
	if (fCapacity == 0)
		return;
	auto found = fIndex.find(key);
	if (found != fIndex.end()) {
		found->second->handle = std::move(handle);
		found->second->stamp = stamp;
		fEntries.splice(fEntries.begin(), fEntries, found->second);
		return;
	}
	while (fEntries.size() >= fCapacity) {
		// The key is read from the list entry itself, so the index goes first.
		fIndex.erase(fEntries.back().key);
		fEntries.pop_back();
	}
	fEntries.push_front(Entry{key, std::move(handle), stamp});
	fIndex.emplace(std::move(key), fEntries.begin());
}

void DirectoryHandles::Forget(dev_t device, const std::string& path, const DirectoryHandle* handle)
{
	if (!handle)
		return;
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fIndex.find(Key{device, handle->Inode(), path});
	// The same key may hold a newer handle by now; only the very one the caller gave up on is
	// dropped.
	if (found == fIndex.end() || found->second->handle.get() != handle)
		return;
	fEntries.erase(found->second);
	fIndex.erase(found);
}

void DirectoryHandles::Clear()
{
	std::lock_guard<std::mutex> guard(fLock);
	fIndex.clear();
	fEntries.clear();
}

size_t DirectoryHandles::Capacity() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fCapacity;
}

void DirectoryHandles::SetCapacity(size_t capacity)
{
	std::lock_guard<std::mutex> guard(fLock);
	fCapacity = capacity;
	while (fEntries.size() > fCapacity) {
		fIndex.erase(fEntries.back().key);
		fEntries.pop_back();
	}
}

size_t DirectoryHandles::Count() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fEntries.size();
}

}  // namespace bekit
