#include "ConnectionCache.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <Errors.h>

#include "AttrIndex.h"
#include "HostPaths.h"
#include "IndexDirectory.h"

namespace bekit {

namespace {

struct CachedIndex {
	int fd;
	dev_t device;
	ino_t inode;
	std::shared_ptr<AttrIndex> index;

	bool StillAt(const struct stat& atPath) const
	{
		return device == atPath.st_dev && inode == atPath.st_ino;
	}
};

std::mutex sCacheLock;
std::map<std::string, CachedIndex> sCache;

}  // namespace

void ConnectionCache::CloseUnused()
{
	std::vector<std::shared_ptr<AttrIndex>> closing;  // destroyed outside the lock
	std::lock_guard<std::mutex> guard(sCacheLock);
	for (auto it = sCache.begin(); it != sCache.end();) {
		// A count of 1 is the cache's own reference. Closing a descriptor also drops the process's
		// POSIX locks on that file, so a connection in a transaction stays.
		if (it->second.index.use_count() == 1 && !it->second.index->InTransaction()) {
			close(it->second.fd);
			closing.push_back(std::move(it->second.index));
			it = sCache.erase(it);
		} else
			++it;
	}
}

status_t ConnectionCache::Find(const std::string& path, bool create, const Opener& open,
	std::shared_ptr<AttrIndex>* index, bool* fresh)
{
	{
		std::lock_guard<std::mutex> guard(sCacheLock);
		auto found = sCache.find(path);
		if (found != sCache.end() && found->second.index->InTransaction()) {
			*index = found->second.index;
			return B_OK;
		}
	}
	struct stat st;
	// Not following a link: one planted at the name is never taken for the cached file.
	bool exists = lstat(path.c_str(), &st) == 0;
	std::lock_guard<std::mutex> guard(sCacheLock);
	auto found = sCache.find(path);
	if (found != sCache.end()) {
		if (exists && found->second.StillAt(st)) {
			*index = found->second.index;
			return B_OK;
		}
		close(found->second.fd);
		sCache.erase(found);
	}
	if (status_t checked = IndexDirectory::Prepare(path, create, &st); checked != B_OK)
		return checked;

	std::shared_ptr<AttrIndex> opened;
	status_t status = open(&opened);
	if (status != B_OK)
		return status;
	// Drop connections to databases that are gone, so a long run does not collect them.
	for (auto it = sCache.begin(); it != sCache.end();) {
		struct stat other;
		if (stat(it->first.c_str(), &other) != 0 || !it->second.StillAt(other)) {
			close(it->second.fd);
			it = sCache.erase(it);
		} else
			++it;
	}
	int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return StatusFromErrno(errno);
	struct stat held;
	// A damaged file the opening set aside and made again (DamagedIndex.h) is looked at anew.
	if (fstat(fd, &held) == 0 && held.st_ino != st.st_ino
		&& IndexDirectory::Prepare(path, false, &st) != B_OK)
		st.st_ino = 0;
	if (fstat(fd, &held) != 0 || held.st_ino != st.st_ino) {
		close(fd);
		return B_BUSY;
	}
	sCache[path] = CachedIndex{fd, held.st_dev, held.st_ino, opened};
	*index = opened;
	*fresh = true;
	return B_OK;
}

}  // namespace bekit
