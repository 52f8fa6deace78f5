#include "ReadCache.h"

#include <atomic>
#include <limits>
#include <unistd.h>

#include <EntryRef.h>
#include <OS.h>

#include "IndexEpoch.h"
#include "VolumeTable.h"

namespace bekit {

namespace {

std::atomic<uint64> sGeneration{0};
std::atomic<uint64> sEntryGeneration{0};
// Starts at 1 because 0 means "no node" in ThreadCache::node and ForgetNode.
std::atomic<uint64> sNextNode{1};

struct HitEntry {
	const void* owner = nullptr;
	dev_t device = 0;
	ino_t directory = 0;
	std::string directoryPath;
	std::string leaf;
	ReadCache::Hit hit;

	// Closes the descriptor if the entry still owns one. Resetting the hit puts fd back to -1, so
	// a second Clear, or the destructor after it, closes nothing.
	void Clear()
	{
		if (hit.fd >= 0)
			close(hit.fd);
		hit = ReadCache::Hit();
		owner = nullptr;
	}
	~HitEntry() { Clear(); }
};

struct NodeValue {
	ReadCache::Attribute attribute;
	ReadCache::Stamp stamp;
	bool reported = false;
};

struct ThreadCache {
	~ThreadCache();

	HitEntry hit;
	bool wantsDescriptor = true;
	bool vouchedHitOpened = false;
	// The node whose values are kept.
	uint64 node = 0;
	std::vector<NodeValue> values;
	// The directory path looked up last for a confirmed ref.
	dev_t directoryDevice = 0;
	ino_t directoryInode = 0;
	std::string directoryPath;
	ReadCache::Stamp directoryStamp;
	std::shared_ptr<const VolumeTable> volumes;
	std::string volumesEnvironment;
	ReadCache::Stamp volumesStamp;

	// Makes `owner` the node whose values are kept. A change of node drops the old values; the
	// same node keeps them.
	void ForNode(uint64 owner)
	{
		if (node != owner) {
			values.clear();
			node = owner;
		}
	}
	NodeValue* Find(uint64 owner, const char* name, bool reported)
	{
		if (node != owner)
			return nullptr;
		for (NodeValue& value : values)
			if (value.reported == reported && value.attribute.name == name)
				return &value;
		return nullptr;
	}
	// Takes a pointer from Find, into `values`; the erase invalidates it and shifts the later
	// elements.
	void Erase(NodeValue* value) { values.erase(values.begin() + (value - values.data())); }
};

thread_local ThreadCache tCache;
// Set once the thread's cache is gone: nodes and queries destroyed after it (static objects
// at exit) find nothing kept and keep nothing.
thread_local bool tCacheGone = false;

ThreadCache::~ThreadCache()
{
	tCacheGone = true;
}

ThreadCache* Local()
{
	return tCacheGone ? nullptr : &tCache;
}

}  // namespace

ReadCache::Stamp ReadCache::Stamp::Now()
{
	return Stamp{sGeneration.load(), system_time(), sEntryGeneration.load()};
}

bool ReadCache::Stamp::Holds(bigtime_t maxAge) const
{
	// An `at` of 0 marks a stamp never set. Testing the generation here spares the clock reading
	// for an entry already outdated.
	if (at == 0 || generation != sGeneration.load())
		return false;
	return HoldsAt(system_time(), maxAge);
}

bool ReadCache::Stamp::HoldsAt(bigtime_t now, bigtime_t maxAge) const
{
	if (at == 0 || generation != sGeneration.load())
		return false;
	bigtime_t age = now - at;
	// The age is negative when the stamp was taken after the caller read `now`; that counts as not
	// holding. With `at` 1000 and kMaxAge, 201000 still holds and 201001 does not.
	return age >= 0 && age <= maxAge;
}

ReadCache::WriteMark::WriteMark(Of what) : fWhat(what)
{
	sGeneration.fetch_add(1);
	if (fWhat == Of::kEntries)
		sEntryGeneration.fetch_add(1);
}

ReadCache::WriteMark::~WriteMark()
{
	sGeneration.fetch_add(1);
	if (fWhat == Of::kEntries)
		sEntryGeneration.fetch_add(1);
}

bool ReadCache::WantsDescriptor()
{
	ThreadCache* cache = Local();
	if (!cache)
		return false;
	// The last descriptor is still here: it went unused.
	if (cache->hit.hit.fd >= 0)
		cache->wantsDescriptor = false;
	return cache->wantsDescriptor;
}

bool ReadCache::TakeVouchedHitOpened()
{
	ThreadCache* cache = Local();
	if (!cache || !cache->vouchedHitOpened)
		return false;
	cache->vouchedHitOpened = false;
	return true;
}

void ReadCache::DescriptorUnused()
{
	if (ThreadCache* cache = Local())
		cache->wantsDescriptor = false;
}

void ReadCache::DeferredOpened()
{
	if (ThreadCache* cache = Local())
		cache->wantsDescriptor = true;
}

void ReadCache::OfferHit(const void* owner, dev_t device, ino_t directory,
	const std::string& directoryPath, const std::string& leaf, Hit hit)
{
	ThreadCache* cache = Local();
	if (!cache) {
		if (hit.fd >= 0)
			close(hit.fd);
		return;
	}
	HitEntry& entry = cache->hit;
	// A descriptor still here was never taken, so this thread's next hits go without one.
	if (entry.hit.fd >= 0)
		cache->wantsDescriptor = false;
	entry.Clear();
	entry.owner = owner;
	entry.device = device;
	entry.directory = directory;
	entry.directoryPath = directoryPath;
	entry.leaf = leaf;
	entry.hit = std::move(hit);
}

int ReadCache::TakeHit(const entry_ref* ref, uint64 node, bool mayDefer, bool* deferred,
	bool* regularFile)
{
	if (deferred)
		*deferred = false;
	if (regularFile)
		*regularFile = false;
	ThreadCache* cache = Local();
	if (!cache || !cache->hit.owner || !ref || !ref->name)
		return -1;
	HitEntry& entry = cache->hit;
	if (ref->device != entry.device || ref->directory != entry.directory || entry.leaf != ref->name
		|| entry.directoryPath != ref->bekit_directory_path()) {
		return -1;
	}
	bool byPath = entry.hit.fd < 0;
	if (byPath && !(mayDefer && entry.hit.regularFile)) {
		// Confirmed by path and opened straight after: the next ones get a descriptor.
		cache->wantsDescriptor = true;
		cache->vouchedHitOpened = cache->vouchedHitOpened || entry.hit.vouched;
		entry.Clear();
		return -1;
	}
	if (!entry.hit.stamp.Holds()) {
		entry.Clear();
		return -1;
	}
	if (deferred)
		*deferred = byPath;
	if (regularFile)
		*regularFile = entry.hit.regularFile;
	int fd = entry.hit.fd;
	entry.hit.fd = -1;
	cache->ForNode(node);
	cache->values.clear();
	for (Attribute& attribute : entry.hit.attributes)
		cache->values.push_back(NodeValue{std::move(attribute), entry.hit.stamp, false});
	entry.Clear();
	return fd;
}

void ReadCache::DropHitOf(const void* owner)
{
	ThreadCache* cache = Local();
	if (cache && owner && cache->hit.owner == owner)
		cache->hit.Clear();
}

uint64 ReadCache::NodeHandle()
{
	return sNextNode.fetch_add(1);
}

void ReadCache::KeepReported(uint64 node, const std::string& name, type_code type,
	std::string value, Stamp stamp)
{
	ThreadCache* cache = Local();
	if (!cache)
		return;
	cache->ForNode(node);
	// One reported value per node: the one its ReadAttr comes for next.
	std::erase_if(cache->values,
		[&](const NodeValue& kept) { return kept.reported || kept.attribute.name == name; });
	cache->values.push_back(NodeValue{Attribute{name, type, std::move(value)}, stamp, true});
}

bool ReadCache::ReportValue(uint64 node, const char* name, type_code* type, size_t* size)
{
	ThreadCache* cache = Local();
	NodeValue* value = cache ? cache->Find(node, name, false) : nullptr;
	if (!value)
		return false;
	NodeValue kept = std::move(*value);
	cache->Erase(value);
	if (!kept.stamp.Holds())
		return false;
	*type = kept.attribute.type;
	*size = kept.attribute.value.size();
	KeepReported(node, kept.attribute.name, kept.attribute.type, std::move(kept.attribute.value),
		kept.stamp);
	return true;
}

bool ReadCache::TakeReported(uint64 node, const char* name, std::string* value)
{
	ThreadCache* cache = Local();
	if (!cache || cache->node != node)
		return false;
	// A read of any name ends what GetAttrInfo reported.
	for (size_t i = 0; i < cache->values.size(); i++) {
		NodeValue& kept = cache->values[i];
		if (!kept.reported)
			continue;
		// A read of another name, or a stamp that no longer holds, leaves `*value` untouched, yet
		// the reported entry is still erased below.
		bool usable = kept.attribute.name == name && kept.stamp.Holds();
		if (usable)
			value->swap(kept.attribute.value);
		cache->values.erase(cache->values.begin() + i);
		return usable;
	}
	return false;
}

void ReadCache::ForgetNode(uint64 node)
{
	ThreadCache* cache = Local();
	if (cache && node != 0 && cache->node == node) {
		cache->values.clear();
		cache->node = 0;
	}
}

void ReadCache::Vouch(entry_ref* ref, Stamp stamp, uint64 epoch)
{
	ref->bekit_set_confirmation(stamp.generation, stamp.at, epoch);
}

bool ReadCache::Vouched(const entry_ref* ref, bigtime_t now, Stamp* stamp, bool* onWord)
{
	if (onWord)
		*onWord = false;
	Stamp confirmed;
	uint64 epoch = 0;
	if (!ref || !ref->bekit_confirmation(&confirmed.generation, &confirmed.at, &epoch))
		return false;
	// This process's own writes end every confirmation, on the word or not.
	if (epoch != 0 && confirmed.HoldsAt(now, std::numeric_limits<bigtime_t>::max())
		&& IndexEpoch::Holds(epoch, now)) {
		*stamp = Stamp{confirmed.generation, now};
		if (onWord)
			*onWord = true;
		return true;
	}
	if (!confirmed.HoldsAt(now))
		return false;
	*stamp = confirmed;
	return true;
}

bool ReadCache::DirectoryLookedUp(const entry_ref* ref, const Stamp& confirmation, bigtime_t now)
{
	ThreadCache* cache = Local();
	if (!cache || cache->directoryStamp.at == 0)
		return false;
	// Only a lookup made since the confirmation tells anything the query did not.
	if (cache->directoryStamp.at <= confirmation.at || cache->directoryDevice != ref->device
		|| cache->directoryInode != ref->directory
		|| cache->directoryPath != ref->bekit_directory_path())
		return false;
	if (!cache->directoryStamp.HoldsAt(now, kDirectoryAge)) {
		cache->directoryStamp = Stamp();
		return false;
	}
	return true;
}

void ReadCache::KeepDirectory(const entry_ref* ref, Stamp stamp)
{
	ThreadCache* cache = Local();
	if (!cache)
		return;
	cache->directoryDevice = ref->device;
	cache->directoryInode = ref->directory;
	cache->directoryPath = ref->bekit_directory_path();
	cache->directoryStamp = stamp;
}

std::shared_ptr<const VolumeTable> ReadCache::Volumes(const std::string& environment)
{
	ThreadCache* cache = Local();
	if (!cache || !cache->volumes)
		return nullptr;
	const Stamp& kept = cache->volumesStamp;
	bigtime_t age = system_time() - kept.at;
	if (cache->volumesEnvironment != environment || kept.at == 0
		|| kept.entries != sEntryGeneration.load() || age < 0 || age > kMaxAge) {
		cache->volumes.reset();
		return nullptr;
	}
	return cache->volumes;
}

void ReadCache::KeepVolumes(std::shared_ptr<const VolumeTable> table,
	const std::string& environment, Stamp stamp)
{
	ThreadCache* cache = Local();
	if (!cache)
		return;
	cache->volumes = std::move(table);
	cache->volumesEnvironment = environment;
	cache->volumesStamp = stamp;
}

}  // namespace bekit
