#include "IndexEpoch.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <OS.h>

#include "AttrIndex.h"
#include "IndexVoucher.h"
#include "ReadCache.h"
#include "VolumeTable.h"

namespace bekit {

namespace {

struct Epoch {
	uint64 id = 0;
	VolumeInfo volume;
	// Not kept open for the epoch's sake: a connection closed since ends it.
	std::weak_ptr<AttrIndex> index;
	int64 rowsVersion = 0;
	IndexVoucher word;
	// When the last check that held began (the request to the keeper was sent after it).
	bigtime_t checkedAt = 0;
};

// Directories a thread keeps for its epoch: bounded, forgotten all at once when full.
const size_t kMaxDirectories = 1 << 17;

struct Epochs {
	std::mutex lock;
	uint64 lastId = 0;
	// The current epoch of each volume; one that ended is no longer here.
	std::vector<Epoch> current;

	Epoch* Find(uint64 id)
	{
		for (Epoch& epoch : current)
			if (epoch.id == id)
				return &epoch;
		return nullptr;
	}
	void End(uint64 id)
	{
		for (size_t i = 0; i < current.size(); i++)
			if (current[i].id == id) {
				current.erase(current.begin() + long(i));
				return;
			}
	}
};

Epochs& TheEpochs()
{
	static Epochs* epochs = new Epochs;
	return *epochs;
}

// The last check that held, as this thread saw it, and the directories this thread reached
// in that epoch: asked per ref and per directory, without the lock while it is fresh.
struct ThreadView {
	uint64 id = 0;
	bigtime_t checkedAt = 0;
	std::unordered_map<std::string, ino_t> directories;
};

thread_local ThreadView tView;

bool Fresh(bigtime_t checkedAt, bigtime_t now)
{
	bigtime_t age = now - checkedAt;
	return age >= 0 && age <= ReadCache::kMaxAge;
}

void See(uint64 id, bigtime_t checkedAt)
{
	if (tView.id != id) {
		tView.id = id;
		tView.directories.clear();
	}
	tView.checkedAt = checkedAt;
}

}  // namespace

uint64 IndexEpoch::Begin(const VolumeInfo& volume, const IndexVoucher& voucher,
	const std::shared_ptr<AttrIndex>& index)
{
	if (!index || !voucher.Vouched())
		return 0;
	bigtime_t asked = system_time();
	int64 version = 0;
	if (index->RowsVersion(&version) != B_OK)
		return 0;
	Epochs& epochs = TheEpochs();
	std::lock_guard<std::mutex> guard(epochs.lock);
	for (size_t i = 0; i < epochs.current.size(); i++) {
		Epoch& epoch = epochs.current[i];
		if (epoch.volume.device != volume.device)
			continue;
		std::shared_ptr<AttrIndex> same = epoch.index.lock();
		if (same == index && epoch.rowsVersion == version && epoch.volume.root == volume.root
			&& epoch.word.SameWord(voucher)) {
			// Nothing reached the index since: the same epoch, just checked.
			if (asked > epoch.checkedAt)
				epoch.checkedAt = asked;
			See(epoch.id, epoch.checkedAt);
			return epoch.id;
		}
		epochs.current.erase(epochs.current.begin() + long(i));
		break;
	}
	Epoch epoch;
	epoch.id = ++epochs.lastId;
	epoch.volume = volume;
	epoch.index = index;
	epoch.rowsVersion = version;
	epoch.word = voucher;
	epoch.checkedAt = asked;
	epochs.current.push_back(std::move(epoch));
	See(epochs.lastId, asked);
	return epochs.lastId;
}

bool IndexEpoch::Holds(uint64 id, bigtime_t now)
{
	if (id == 0)
		return false;
	// A check that held at most kMaxAge ago holds, whatever another thread found since.
	if (tView.id == id && Fresh(tView.checkedAt, now))
		return true;
	Epochs& epochs = TheEpochs();
	Epoch copy;
	{
		std::lock_guard<std::mutex> guard(epochs.lock);
		Epoch* epoch = epochs.Find(id);
		if (!epoch)
			return false;
		if (Fresh(epoch->checkedAt, now)) {
			See(id, epoch->checkedAt);
			return true;
		}
		copy = *epoch;
	}
	// Checked without the lock: asking the keeper and reading the index take their own,
	// and a writer holding the index's lock may resolve refs meanwhile.
	bigtime_t asked = system_time();
	IndexVoucher word;
	std::shared_ptr<AttrIndex> index = copy.index.lock();
	int64 version = 0;
	// A transaction open on the connection (this thread's, say) would keep the keeper from
	// applying what it holds, and the answer waiting: the epoch ends instead.
	bool holds = index && !index->InTransaction() && word.Ask(copy.volume)
		&& word.SameWord(copy.word) && index->RowsVersion(&version) == B_OK
		&& version == copy.rowsVersion;
	std::lock_guard<std::mutex> guard(epochs.lock);
	Epoch* epoch = epochs.Find(id);
	if (!epoch)
		return false;
	if (!holds) {
		epochs.End(id);
		if (tView.id == id)
			See(0, 0);
		return false;
	}
	if (asked > epoch->checkedAt)
		epoch->checkedAt = asked;
	See(id, epoch->checkedAt);
	return true;
}

bool IndexEpoch::Directory(uint64 id, const std::string& dir, ino_t* inode)
{
	if (!Holds(id, system_time()) || tView.id != id)
		return false;
	auto known = tView.directories.find(dir);
	if (known == tView.directories.end())
		return false;
	*inode = known->second;
	return true;
}

void IndexEpoch::KeepDirectory(uint64 id, const std::string& dir, ino_t inode)
{
	if (tView.id != id)
		return;
	if (tView.directories.size() >= kMaxDirectories)
		tView.directories.clear();
	tView.directories.emplace(dir, inode);
}

}  // namespace bekit
