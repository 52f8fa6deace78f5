#include "ReadCache.h"

#include <atomic>
#include <unistd.h>

#include <EntryRef.h>
#include <OS.h>
#include <VolumeTable.h>

namespace bekit {

namespace {

std::atomic<uint64> sGeneration{0};
std::atomic<uint64> sNextNode{1};

struct HitEntry {
	const void* owner = nullptr;
	dev_t device = 0;
	ino_t directory = 0;
	std::string directoryPath;
	std::string leaf;
	ReadCache::Hit hit;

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
	HitEntry hit;
	bool wantsDescriptor = true;
	uint64 node = 0;
	std::vector<NodeValue> values;
	std::shared_ptr<const VolumeTable> volumes;
	std::string volumesEnvironment;
	ReadCache::Stamp volumesStamp;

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
	void Erase(NodeValue* value) { values.erase(values.begin() + (value - values.data())); }
};

thread_local ThreadCache tCache;

}  // namespace

ReadCache::Stamp ReadCache::Stamp::Now()
{
	return Stamp{sGeneration.load(), system_time()};
}

bool ReadCache::Stamp::Holds() const
{
	if (generation != sGeneration.load())
		return false;
	bigtime_t age = system_time() - at;
	return age >= 0 && age <= kMaxAge;
}

ReadCache::WriteMark::WriteMark() { sGeneration.fetch_add(1); }

ReadCache::WriteMark::~WriteMark() { sGeneration.fetch_add(1); }

bool ReadCache::WantsDescriptor()
{
	// The last descriptor is still here: it went unused.
	if (tCache.hit.hit.fd >= 0)
		tCache.wantsDescriptor = false;
	return tCache.wantsDescriptor;
}

void ReadCache::OfferHit(const void* owner, dev_t device, ino_t directory,
	const std::string& directoryPath, const std::string& leaf, Hit hit)
{
	HitEntry& entry = tCache.hit;
	if (entry.hit.fd >= 0)
		tCache.wantsDescriptor = false;
	entry.Clear();
	entry.owner = owner;
	entry.device = device;
	entry.directory = directory;
	entry.directoryPath = directoryPath;
	entry.leaf = leaf;
	entry.hit = std::move(hit);
}

int ReadCache::TakeHit(const entry_ref* ref, uint64 node)
{
	HitEntry& entry = tCache.hit;
	if (!entry.owner || !ref || !ref->name)
		return -1;
	if (ref->device != entry.device || ref->directory != entry.directory
		|| entry.leaf != ref->name || entry.directoryPath != ref->bekit_directory_path()) {
		return -1;
	}
	if (entry.hit.fd < 0) {
		// Confirmed by path and opened straight after: the next ones get a descriptor.
		tCache.wantsDescriptor = true;
		entry.Clear();
		return -1;
	}
	if (!entry.hit.stamp.Holds()) {
		entry.Clear();
		return -1;
	}
	int fd = entry.hit.fd;
	entry.hit.fd = -1;
	tCache.ForNode(node);
	tCache.values.clear();
	for (Attribute& attribute : entry.hit.attributes)
		tCache.values.push_back(NodeValue{std::move(attribute), entry.hit.stamp, false});
	entry.Clear();
	return fd;
}

void ReadCache::DropHitOf(const void* owner)
{
	if (owner && tCache.hit.owner == owner)
		tCache.hit.Clear();
}

uint64 ReadCache::NodeHandle() { return sNextNode.fetch_add(1); }

void ReadCache::KeepReported(uint64 node, const std::string& name, type_code type,
	std::string value, Stamp stamp)
{
	tCache.ForNode(node);
	std::vector<NodeValue>& values = tCache.values;
	for (size_t i = values.size(); i-- > 0;)
		if (values[i].reported || values[i].attribute.name == name)
			values.erase(values.begin() + i);
	values.push_back(NodeValue{Attribute{name, type, std::move(value)}, stamp, true});
}

bool ReadCache::ReportValue(uint64 node, const char* name, type_code* type, size_t* size)
{
	NodeValue* value = tCache.Find(node, name, false);
	if (!value)
		return false;
	if (!value->stamp.Holds()) {
		tCache.Erase(value);
		return false;
	}
	*type = value->attribute.type;
	*size = value->attribute.value.size();
	// Only one reported value per node: the one ReadAttr comes for next.
	for (size_t i = tCache.values.size(); i-- > 0;)
		if (tCache.values[i].reported)
			tCache.values.erase(tCache.values.begin() + i);
	value = tCache.Find(node, name, false);
	value->reported = true;
	return true;
}

bool ReadCache::TakeReported(uint64 node, const char* name, std::string* value)
{
	if (tCache.node != node)
		return false;
	// A read of any name ends what GetAttrInfo reported.
	for (size_t i = 0; i < tCache.values.size(); i++) {
		NodeValue& kept = tCache.values[i];
		if (!kept.reported)
			continue;
		bool usable = kept.attribute.name == name && kept.stamp.Holds();
		if (usable)
			value->swap(kept.attribute.value);
		tCache.values.erase(tCache.values.begin() + i);
		return usable;
	}
	return false;
}

void ReadCache::ForgetNode(uint64 node)
{
	if (node != 0 && tCache.node == node) {
		tCache.values.clear();
		tCache.node = 0;
	}
}

std::shared_ptr<const VolumeTable> ReadCache::Volumes(const std::string& environment)
{
	if (!tCache.volumes)
		return nullptr;
	if (tCache.volumesEnvironment != environment || !tCache.volumesStamp.Holds()) {
		tCache.volumes.reset();
		return nullptr;
	}
	return tCache.volumes;
}

void ReadCache::KeepVolumes(std::shared_ptr<const VolumeTable> table,
	const std::string& environment, Stamp stamp)
{
	tCache.volumes = std::move(table);
	tCache.volumesEnvironment = environment;
	tCache.volumesStamp = stamp;
}

}  // namespace bekit
