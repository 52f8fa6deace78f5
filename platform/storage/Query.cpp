#include "Query.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <Entry.h>
#include <Errors.h>
#include <OS.h>
#include <Volume.h>

#include "AttrIndex.h"
#include "AttrStore.h"
#include "VolumePresence.h"
#include "DirectoryHandles.h"
#include "HostPaths.h"
#include "IndexLock.h"
#include "LiveQuery.h"
#include "IndexVoucher.h"
#include "PathSet.h"
#include "Predicate.h"
#include "ReadCache.h"
#include "VolumeTable.h"

namespace {

// One index scan that yields candidates for a part of the predicate.
struct Scan {
	std::string attribute;
	type_code indexType = 0;
	enum Kind { Exact, Range } kind = Range;
	std::string value;  // Exact
	std::string lower;  // Range: inclusive lower bound
	bool hasUpper = false;
	std::string upper;
	bool upperInclusive = false;
};

// The first batch is small: most callers want one answer or a few.
const int kFirstBatch = 8;
const int kBatch = 512;
const size_t kMaxDirectories = 1 << 16;

// The smallest string above every string that starts with `prefix`; false when none is.
bool PrefixEnd(std::string prefix, std::string* end)
{
	while (!prefix.empty()) {
		unsigned char last = uint8(prefix.back());
		if (last != 0xff) {
			prefix.back() = char(last + 1);
			*end = prefix;
			return true;
		}
		prefix.pop_back();
	}
	return false;
}

// File systems whose directories count their subdirectories in their link count (2 for
// none); others may report any count, as btrfs (always 1) and many FUSE file systems do.
bool CountsSubdirectories(const char* dir)
{
	struct statfs fs;
	if (statfs(dir, &fs) != 0)
		return false;
	switch (static_cast<unsigned long>(fs.f_type)) {
		case 0xEF53:      // ext2, ext3, ext4 (past 65,000 subdirectories the count is 1)
		case 0x58465342:  // XFS
		case 0x01021994:  // tmpfs
			return true;
		default:
			return false;
	}
}

bool IsStringIndex(type_code type)
{
	return type == B_STRING_TYPE || type == B_MIME_STRING_TYPE || type == B_MIME_TYPE;
}

bool ParsesAsNumber(type_code type, const std::string& text)
{
	if (text.empty())
		return false;
	const char* start = text.c_str();
	char* end = nullptr;
	errno = 0;
	if (type == B_FLOAT_TYPE || type == B_DOUBLE_TYPE)
		strtod(start, &end);
	else if (type == B_UINT32_TYPE || type == B_UINT64_TYPE)
		strtoull(start, &end, 0);
	else
		strtoll(start, &end, 0);
	return end != start && *end == '\0' && errno == 0;
}

// One index row being confirmed on its file.
struct Candidate {
	// `stamp` is taken before the file is opened: a rename through the kit during the open
	// outdates the hit.
	Candidate(const Scan& scanned, const bekit::IndexRow& indexed, int fd,
		bekit::ReadCache::Stamp stamp, bool mayBeKept, bekit::KeptAttributes::Session* session)
		: scan(scanned), row(indexed), store(fd, indexed.path, mayBeKept, session)
	{
		hit.fd = fd;
		hit.stamp = stamp;
	}
	~Candidate()
	{
		if (hit.fd >= 0)
			close(hit.fd);
	}
	Candidate(const Candidate&) = delete;
	Candidate& operator=(const Candidate&) = delete;

	const Scan& scan;
	const bekit::IndexRow& row;
	// The descriptor the file was opened by (-1: read by path), and when.
	bekit::ReadCache::Hit hit;
	bekit::AttrStore store;
	// Set when the file is no longer there.
	bool gone = false;
	// Set when the file will not show its attributes: they are then the index's.
	bool fromIndex = false;
	// What reading the scanned attribute answered.
	status_t ownStatus = B_OK;

	// The scanned attribute is not there (as opposed to not readable).
	bool OwnAbsent(const bekit::Predicate::Attribute& own) const
	{
		return !own.present && ownStatus == B_ENTRY_NOT_FOUND;
	}
};

}  // namespace

class BQuery::Private {
public:
	bool fetched = false;
	status_t fetchStatus = B_NO_INIT;
	bool hasVolume = false;
	bekit::VolumeInfo volume;
	std::string predicateText;
	bool hasPredicate = false;
	bekit::Predicate predicate;

	std::shared_ptr<bekit::AttrIndex> index;
	std::vector<Scan> scans;
	size_t scanPosition = 0;
	std::vector<bekit::IndexRow> batch;
	size_t batchPosition = 0;
	// Whether any value is kept on the volume (AttrStore.h), known once a batch was read,
	// and the reads of those values.
	bool mayBeKept = false;
	std::unique_ptr<bekit::KeptAttributes::Session> keptSession;
	bool scanDone = false;
	bool started = false;
	bekit::PathSet seen;
	// The hits answered, by the inode their rows name: a file reached by two paths (a bind
	// mount inside the volume, a hard link) is answered once.
	std::unordered_map<int64, std::string> answered;
	std::string lastPath;
	// What the query knows of a directory a candidate was in.
	struct KnownDirectory {
		// Its inode when it could be opened.
		std::optional<ino_t> inode;
		// It held no directories when last looked at, at `checked` (system_time()).
		bool leavesOnly = false;
		bigtime_t checked = 0;
	};
	// Every directory a candidate of this query was in; the handle of the last one.
	std::unordered_map<std::string, KnownDirectory> directories;
	std::string lastDirectory;
	KnownDirectory* lastKnown = nullptr;
	// The last device whose file system was asked whether it counts subdirectories.
	std::optional<std::pair<dev_t, bool>> countsSubdirectories;
	// The candidate's directory and leaf, kept between candidates so that their buffers are.
	std::string candidateDirectory;
	std::string candidateLeaf;
	std::shared_ptr<const bekit::DirectoryHandle> lastHandle;
	std::vector<std::pair<std::string, bekit::Predicate::Attribute>> attributes;
	std::shared_ptr<bekit::QueryUpdateSink> sink;
	std::unique_ptr<bekit::LiveQuery> live;
	// The keeper's word for the index, asked before the first row is read (IndexVoucher.h).
	bool askedVoucher = false;
	bekit::IndexVoucher voucher;
	// The predicate names no attribute but the one each scan reads (so a row is all of it).
	std::optional<bool> oneAttribute;
	// A hit taken on the word was opened by the caller: the rest are confirmed.
	bool valuesWanted = false;

	~Private() { bekit::ReadCache::DropHitOf(this); }

	status_t Plan(const bekit::PredicateNode* node, std::optional<std::vector<Scan>>* out);
	status_t NextBatch();
	status_t Next(std::string* path, entry_ref* ref);
	// Whether the row still holds on its file and the file matches; the ref of a hit.
	bool Confirm(const Scan& scan, const bekit::IndexRow& row, entry_ref* ref);
	// The same for a row the keeper vouches for: from the index, no look at the file.
	// Empty when it cannot say (the directory cannot be reached).
	std::optional<bool> TakeVouched(const Scan& scan, const bekit::IndexRow& row,
		const std::string& dir, const std::string& leaf, entry_ref* ref);
	// Whether the hit is a file not answered before under another path.
	bool FirstOfItsFile(const bekit::IndexRow& row);

private:
	std::optional<ino_t> ReachDirectory(const std::string& dir, bool forDescriptor);
	void NoteLeaves(const std::string& dir, const struct stat& st, KnownDirectory* known);
	bool LeavesOnly(const std::string& dir, bigtime_t at);
	int OpenCandidate(const std::string& dir, const std::string& leaf, const std::string& path,
		bool wanted);
	const bekit::Predicate::Attribute& ReadAttribute(Candidate* candidate,
		const std::string& name);
	void RepairIndexEntry(const Candidate& candidate, const bekit::Predicate::Attribute& own);
	bool TakeIndexedAttributes(Candidate* candidate);
	bool MatchesPredicate(Candidate* candidate);
	bool HandOver(Candidate* candidate, ino_t directory, const std::string& dir,
		const std::string& leaf, entry_ref* ref);
};

status_t BQuery::Private::Plan(const bekit::PredicateNode* node,
	std::optional<std::vector<Scan>>* out)
{
	out->reset();
	if (node->kind == bekit::PredicateNode::And || node->kind == bekit::PredicateNode::Or) {
		std::optional<std::vector<Scan>> left, right;
		status_t status = Plan(node->left.get(), &left);
		if (status != B_OK)
			return status;
		status = Plan(node->right.get(), &right);
		if (status != B_OK)
			return status;
		if (node->kind == bekit::PredicateNode::Or) {
			if (left && right) {
				left->insert(left->end(), right->begin(), right->end());
				*out = std::move(left);
			}
			return B_OK;
		}
		// Either side narrows an "&&"; an exact side narrows best.
		auto exact = [](const std::optional<std::vector<Scan>>& plan) {
			if (!plan)
				return false;
			for (const Scan& scan : *plan)
				if (scan.kind != Scan::Exact)
					return false;
			return true;
		};
		if (left && (exact(left) || !right || !exact(right)))
			*out = std::move(left);
		else
			*out = std::move(right);
		return B_OK;
	}

	type_code type;
	status_t status = index->IndexType(node->attribute, &type);
	if (status == B_ENTRY_NOT_FOUND)
		return B_OK;
	if (status != B_OK)
		return status;
	Scan scan;
	scan.attribute = node->attribute;
	scan.indexType = type;
	if (!IsStringIndex(type)) {
		// Numbers are kept as raw bytes, whose order is not theirs: scan all, confirm each.
		if (!node->pattern && !ParsesAsNumber(type, node->value))
			return B_BAD_VALUE;
		*out = std::vector<Scan>{scan};
		return B_OK;
	}
	switch (node->op) {
		case bekit::CompareOp::Equal:
			if (!node->pattern) {
				scan.kind = Scan::Exact;
				scan.value = node->value;
			} else {
				scan.lower = node->LiteralPrefix();
				scan.hasUpper = PrefixEnd(scan.lower, &scan.upper);
			}
			break;
		case bekit::CompareOp::NotEqual:
			break;
		case bekit::CompareOp::Less:
		case bekit::CompareOp::LessEqual:
			scan.hasUpper = true;
			scan.upper = node->value;
			scan.upperInclusive = node->op == bekit::CompareOp::LessEqual;
			break;
		case bekit::CompareOp::Greater:
		case bekit::CompareOp::GreaterEqual:
			scan.lower = node->value;
			break;
	}
	*out = std::vector<Scan>{scan};
	return B_OK;
}

status_t BQuery::Private::NextBatch()
{
	if (!askedVoucher) {
		askedVoucher = true;
		voucher.Ask(volume);
	}
	const Scan& scan = scans[scanPosition];
	int limit = started ? kBatch : kFirstBatch;
	std::string cursorValue = scan.kind == Scan::Exact ? scan.value : scan.lower;
	std::string cursorPath;
	if (!batch.empty()) {
		cursorValue = batch.back().value;
		cursorPath = batch.back().path;
	}
	status_t status;
	if (scan.kind == Scan::Exact)
		status = index->ScanExact(scan.attribute, scan.value, cursorPath, limit, &batch);
	else
		status = index->ScanRange(scan.attribute, cursorValue, cursorPath, scan.hasUpper,
			scan.upper, scan.upperInclusive, limit, &batch);
	started = true;
	batchPosition = 0;
	scanDone = status != B_OK || int(batch.size()) < limit;
	// Asked after the rows were read: a row seen had its kept value committed with it.
	if (status == B_OK && !mayBeKept)
		mayBeKept = index->HoldsKept();
	// The kept values that confirm them are read in one transaction taken after them.
	if (mayBeKept && !keptSession)
		keptSession = std::make_unique<bekit::KeptAttributes::Session>(volume);
	if (keptSession)
		keptSession->Renew();
	return status;
}

// The inode of the candidate's directory (none when it cannot be opened), and its handle as
// lastHandle. A candidate read by path needs no handle: when no handle is kept for later
// either, the directory is only stat'ed.
std::optional<ino_t> BQuery::Private::ReachDirectory(const std::string& dir, bool forDescriptor)
{
	// Runs of candidates share a directory: no lookup in the map for those.
	if (lastKnown && lastDirectory == dir)
		return lastKnown->inode;
	auto known = directories.find(dir);
	if (known == directories.end()) {
		// Bounded: a query over a huge tree forgets and starts over.
		if (directories.size() >= kMaxDirectories) {
			directories.clear();
			lastKnown = nullptr;
		}
		// Looked up afresh once per query, so a handle cached from before is not trusted here.
		std::shared_ptr<const bekit::DirectoryHandle> handle;
		KnownDirectory entry;
		struct stat st;
		if (!forDescriptor && bekit::DirectoryHandles::Default().Capacity() == 0) {
			if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
				entry.inode = st.st_ino;
				NoteLeaves(dir, st, &entry);
			}
		} else {
			handle = bekit::DirectoryHandles::Default().Open(volume.device, dir);
			if (handle) {
				entry.inode = handle->Inode();
				if (fstat(handle->FD(), &st) == 0)
					NoteLeaves(dir, st, &entry);
			} else if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
				// No handle (no descriptor left, say): its hits are read by path.
				entry.inode = st.st_ino;
				NoteLeaves(dir, st, &entry);
			}
		}
		lastKnown = &directories.emplace(dir, entry).first->second;
		lastDirectory = dir;
		lastHandle = handle;
		return entry.inode;
	}
	lastDirectory = dir;
	lastKnown = &known->second;
	lastHandle = known->second.inode
		? bekit::DirectoryHandles::Default().Find(volume.device, *known->second.inode, dir)
		: nullptr;
	return known->second.inode;
}

// Notes, from the directory's link count, whether it holds directories, where its file system
// keeps that count.
void BQuery::Private::NoteLeaves(const std::string& dir, const struct stat& st,
	KnownDirectory* known)
{
	if (!countsSubdirectories || countsSubdirectories->first != st.st_dev)
		countsSubdirectories = std::make_pair(st.st_dev, CountsSubdirectories(dir.c_str()));
	known->leavesOnly = countsSubdirectories->second && st.st_nlink == 2;
	known->checked = system_time();
}

// Whether the last directory reached holds no directories, as looked at no longer than the
// read cache's age before `at`.
bool BQuery::Private::LeavesOnly(const std::string& dir, bigtime_t at)
{
	if (!lastKnown || !lastKnown->inode)
		return false;
	if (at - lastKnown->checked > bekit::ReadCache::kMaxAge) {
		struct stat st;
		lastKnown->leavesOnly = false;
		if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == *lastKnown->inode)
			NoteLeaves(dir, st, lastKnown);
	}
	return lastKnown->leavesOnly;
}

// A descriptor to read the candidate through, which then goes with the hit to the node that
// opens it next (ReadCache.h); -1 to read it by path, as the index knows it: for what does not
// open so (a link, an unreadable or vanished file), and while nobody opens the hits.
int BQuery::Private::OpenCandidate(const std::string& dir, const std::string& leaf,
	const std::string& path, bool wanted)
{
	const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
	if (!wanted)
		return -1;
	if (!lastHandle)
		return open(path.c_str(), flags);
	int fd = openat(lastHandle->FD(), leaf.c_str(), flags);
	if (fd < 0 && errno == ENOENT && lastHandle->IsRemoved()) {
		bekit::DirectoryHandles::Default().Forget(volume.device, dir, lastHandle.get());
		lastHandle.reset();
	}
	return fd;
}

// The attribute as the candidate shows it, read once per candidate; noting on the way whether
// the file is gone.
const bekit::Predicate::Attribute& BQuery::Private::ReadAttribute(Candidate* candidate,
	const std::string& name)
{
	for (auto& entry : attributes)
		if (entry.first == name)
			return entry.second;
	attributes.emplace_back(name, bekit::Predicate::Attribute());
	bekit::Predicate::Attribute& attribute = attributes.back().second;
	if (candidate->gone || candidate->fromIndex)
		return attribute;
	const bekit::IndexRow& row = candidate->row;
	bool own = name == candidate->scan.attribute;
	status_t status = candidate->store.Get(name.c_str(), &attribute.value);
	if (status == B_OK && own && row.type == B_STRING_TYPE
		&& bekit::AttrIndex::NormalizedView(B_STRING_TYPE, attribute.value) == row.value) {
		// Unchanged since it was indexed: the kit writes a type record and the index row
		// together, so only the value, which host tools change, needs reading.
		attribute.type = B_STRING_TYPE;
	} else if (status == B_OK)
		status = candidate->store.GetType(name.c_str(), &attribute.type);
	attribute.present = status == B_OK;
	if (own)
		candidate->ownStatus = status;
	if (status == B_ENTRY_NOT_FOUND) {
		struct stat st;
		candidate->gone = lstat(row.path.c_str(), &st) != 0;
	} else if (status != B_OK)
		candidate->gone = errno == ENOENT || errno == ENOTDIR;
	return attribute;
}

// Brings the index entry in line with what the file shows of the scanned attribute; a file
// that cannot be read stays indexed as it is.
void BQuery::Private::RepairIndexEntry(const Candidate& candidate,
	const bekit::Predicate::Attribute& own)
{
	const Scan& scan = candidate.scan;
	const bekit::IndexRow& row = candidate.row;
	if (candidate.gone) {
		bekit::IndexLock lock(*index);
		index->DropPath(row.path);
	} else if (candidate.OwnAbsent(own)
		|| (own.present && !bekit::AttrIndex::TypeFits(scan.indexType, own.type))) {
		bekit::IndexLock lock(*index);
		index->Drop(scan.attribute, row.path);
	} else if (own.present) {
		// What is decided here is the row as scanned against the file: the index is locked
		// only when it is to be written.
		if (own.type != row.type
			|| bekit::AttrIndex::NormalizedView(own.type, own.value) != row.value) {
			bekit::IndexLock lock(*index);
			bekit::IndexRow repaired = row;
			repaired.value = bekit::AttrIndex::Normalize(own.type, own.value);
			repaired.type = own.type;
			index->Put(scan.attribute, repaired);
		}
	}
}

// For a file that is there but cannot be read: the hit stands as the index has it, and the
// caller's own open reports why it cannot be read. False when the index cannot say.
bool BQuery::Private::TakeIndexedAttributes(Candidate* candidate)
{
	std::vector<std::pair<std::string, bekit::IndexRow>> indexed;
	if (index->RowsAt(candidate->row.path, &indexed) != B_OK)
		return false;
	candidate->fromIndex = true;
	attributes.clear();
	for (const auto& [name, entry] : indexed) {
		bekit::Predicate::Attribute attribute;
		attribute.present = true;
		attribute.type = entry.type;
		attribute.value = entry.value;
		attributes.emplace_back(name, std::move(attribute));
	}
	return true;
}

bool BQuery::Private::MatchesPredicate(Candidate* candidate)
{
	bool matches = bekit::Predicate::Evaluate(predicate.Root(),
		[&](const std::string& name) -> const bekit::Predicate::Attribute& {
			return ReadAttribute(candidate, name);
		});
	// A file found gone while the other attributes were read is no hit either.
	return matches && !candidate->gone;
}

// Sets `ref` to the hit and hands what was read of it to the read cache.
bool BQuery::Private::HandOver(Candidate* candidate, ino_t directory, const std::string& dir,
	const std::string& leaf, entry_ref* ref)
{
	ref->device = volume.device;
	ref->directory = directory;
	ref->bekit_set_directory_path(dir.c_str());
	if (ref->set_name(leaf.c_str()) != B_OK)
		return false;
	bekit::ReadCache::Hit& hit = candidate->hit;
	// The leaf was read there; not so for a hit the index answered for.
	if (!candidate->fromIndex)
		bekit::ReadCache::Vouch(ref, hit.stamp);
	if (hit.fd >= 0 || hit.regularFile) {
		// The candidate's values are not looked at again.
		for (auto& [name, attribute] : attributes)
			if (attribute.present)
				hit.attributes.push_back({name, attribute.type, std::move(attribute.value)});
	}
	bekit::ReadCache::OfferHit(this, ref->device, ref->directory, dir, leaf, std::move(hit));
	hit.fd = -1;
	return true;
}

bool BQuery::Private::Confirm(const Scan& scan, const bekit::IndexRow& row, entry_ref* ref)
{
	std::string& dir = candidateDirectory;
	std::string& leaf = candidateLeaf;
	size_t slash = row.path.rfind('/');
	if (slash == std::string::npos || slash + 1 >= row.path.size()) {
		dir = bekit::ParentPath(row.path);
		leaf = bekit::LeafName(row.path);
	} else {
		dir.assign(row.path, 0, slash == 0 ? 1 : slash);
		leaf.assign(row.path, slash + 1);
	}
	// A value kept in the store is confirmed by its file's stamp, which the keeper's word
	// does not speak for.
	// A caller that opens each hit wants its values: confirmed hits carry them.
	if (ref && !valuesWanted && bekit::ReadCache::TakeVouchedHitOpened())
		valuesWanted = true;
	if (voucher.Vouched() && !mayBeKept && !valuesWanted && voucher.Covers(row.path))
		if (std::optional<bool> taken = TakeVouched(scan, row, dir, leaf, ref))
			return *taken;
	// A caller that only collects refs has its hits read by path (ReadCache.h).
	bool descriptor = !ref || bekit::ReadCache::WantsDescriptor();
	std::optional<ino_t> directory = ReachDirectory(dir, descriptor);
	bekit::ReadCache::Stamp stamp = bekit::ReadCache::Stamp::Now();
	Candidate candidate(scan, row, OpenCandidate(dir, leaf, row.path, descriptor), stamp,
		mayBeKept, keptSession.get());
	attributes.clear();
	// The scanned attribute first: it says whether the index entry still holds.
	const bekit::Predicate::Attribute& own = ReadAttribute(&candidate, scan.attribute);
	RepairIndexEntry(candidate, own);
	if (candidate.gone || candidate.OwnAbsent(own))
		return false;
	if (!own.present && !TakeIndexedAttributes(&candidate))
		return false;
	if (!MatchesPredicate(&candidate) || !directory)
		return false;
	if (!ref)
		return true;
	// Its own attribute read from the file says it is a regular file or a directory.
	candidate.hit.regularFile = !candidate.fromIndex && candidate.ownStatus == B_OK
		&& LeavesOnly(dir, stamp.at);
	return HandOver(&candidate, *directory, dir, leaf, ref);
}

namespace {

bool NamesOnly(const bekit::PredicateNode* node, const std::string& attribute)
{
	if (node->kind == bekit::PredicateNode::Compare)
		return node->attribute == attribute;
	return NamesOnly(node->left.get(), attribute) && NamesOnly(node->right.get(), attribute);
}

}  // namespace

std::optional<bool> BQuery::Private::TakeVouched(const Scan& scan, const bekit::IndexRow& row,
	const std::string& dir, const std::string& leaf, entry_ref* ref)
{
	std::optional<ino_t> directory = ReachDirectory(dir, false);
	if (!directory)
		return std::nullopt;
	Candidate candidate(scan, row, -1, bekit::ReadCache::Stamp::Now(), false, nullptr);
	attributes.clear();
	if (!oneAttribute) {
		bool one = true;
		for (const Scan& each : scans)
			one = one && NamesOnly(predicate.Root(), each.attribute);
		oneAttribute = one;
	}
	if (*oneAttribute) {
		candidate.fromIndex = true;
		bekit::Predicate::Attribute own;
		own.present = true;
		own.type = row.type;
		own.value = row.value;
		attributes.emplace_back(scan.attribute, std::move(own));
	} else if (!TakeIndexedAttributes(&candidate))
		return std::nullopt;
	if (!MatchesPredicate(&candidate))
		return false;
	if (!ref)
		return true;
	candidate.hit.vouched = true;
	if (!HandOver(&candidate, *directory, dir, leaf, ref))
		return false;
	// The leaf is there: the keeper's word is as good as a look.
	bekit::ReadCache::Vouch(ref, candidate.hit.stamp);
	return true;
}

bool BQuery::Private::FirstOfItsFile(const bekit::IndexRow& row)
{
	if (row.inode == 0)
		return true;
	auto [known, inserted] = answered.emplace(row.inode, row.path);
	if (inserted || known->second == row.path)
		return true;
	// Inodes repeat across file systems, and a row's inode may be stale: the files decide.
	struct stat first, now;
	return lstat(known->second.c_str(), &first) != 0 || lstat(row.path.c_str(), &now) != 0
		|| first.st_dev != now.st_dev || first.st_ino != now.st_ino;
}

status_t BQuery::Private::Next(std::string* path, entry_ref* ref)
{
	if (!fetched || fetchStatus != B_OK)
		return fetched ? fetchStatus : B_NO_INIT;
	// A lone exact scan meets each file once: it goes on after the last path, in path order.
	// Other scans can meet a file again (another scan, or a row repaired ahead of the scan).
	const bool once = scans.size() == 1 && scans.front().kind == Scan::Exact;
	while (scanPosition < scans.size()) {
		while (batchPosition < batch.size()) {
			const bekit::IndexRow& row = batch[batchPosition++];
			uint64 hash = once ? 0 : bekit::PathSet::Hash(row.path);
			if (!once && seen.Contains(row.path, hash))
				continue;
			if (!Confirm(scans[scanPosition], row, ref) || !FirstOfItsFile(row))
				continue;
			if (!once)
				seen.Insert(row.path, hash);
			*path = row.path;
			return B_OK;
		}
		if (scanDone) {
			scanPosition++;
			batch.clear();
			batchPosition = 0;
			started = false;
			scanDone = false;
			if (scanPosition >= scans.size())
				break;
		}
		status_t status = NextBatch();
		if (status != B_OK) {
			scanPosition = scans.size();
			return status;
		}
	}
	return B_ENTRY_NOT_FOUND;
}

BQuery::BQuery() : fPrivate(std::make_unique<Private>()) {}

BQuery::~BQuery() {}

status_t BQuery::Clear()
{
	fPrivate = std::make_unique<Private>();
	return B_OK;
}

status_t BQuery::SetVolume(const BVolume* volume)
{
	if (fPrivate->fetched)
		return B_NOT_ALLOWED;
	if (!volume || volume->InitCheck() != B_OK)
		return B_BAD_VALUE;
	fPrivate->volume = bekit::VolumeInfo{volume->fDevice, volume->fRoot, volume->fDatabase};
	fPrivate->hasVolume = true;
	return B_OK;
}

status_t BQuery::SetPredicate(const char* expression)
{
	if (fPrivate->fetched)
		return B_NOT_ALLOWED;
	if (!expression)
		return B_BAD_VALUE;
	fPrivate->predicateText = expression;
	fPrivate->hasPredicate = false;
	status_t status = fPrivate->predicate.Parse(expression);
	if (status != B_OK)
		return status;
	fPrivate->hasPredicate = true;
	return B_OK;
}

status_t BQuery::GetPredicate(char* buffer, size_t length)
{
	if (!buffer)
		return B_BAD_VALUE;
	if (!fPrivate->hasPredicate)
		return B_NO_INIT;
	if (length < fPrivate->predicateText.size() + 1)
		return B_BAD_VALUE;
	memcpy(buffer, fPrivate->predicateText.c_str(), fPrivate->predicateText.size() + 1);
	return B_OK;
}

size_t BQuery::PredicateLength()
{
	return fPrivate->hasPredicate ? fPrivate->predicateText.size() + 1 : 0;
}

dev_t BQuery::TargetDevice() const
{
	return fPrivate->hasVolume ? fPrivate->volume.device : dev_t(B_NO_INIT);
}

status_t BQuery::Fetch()
{
	Private& p = *fPrivate;
	if (p.fetched)
		return B_NOT_ALLOWED;
	if (!p.hasVolume || !p.hasPredicate)
		return p.predicateText.empty() || p.hasPredicate || !p.hasVolume ? B_NO_INIT : B_BAD_VALUE;
	p.fetched = true;
	auto fail = [&p](status_t status) {
		p.fetchStatus = status;
		p.index.reset();
		return status;
	};
	status_t status = bekit::AttrIndex::Open(p.volume, false, &p.index);
	if (status != B_OK)
		return fail(status == B_ENTRY_NOT_FOUND ? B_UNSUPPORTED : status);
	std::optional<std::vector<Scan>> plan;
	status = p.Plan(p.predicate.Root(), &plan);
	if (status != B_OK)
		return fail(status);
	if (!plan || plan->empty())
		return fail(B_BAD_INDEX);
	if (!bekit::VolumePresence::Online(p.volume)) {
		// Its files are not there to confirm the rows by, nor gone: nothing is found,
		// nothing repaired.
		p.index.reset();
		p.fetchStatus = B_OK;
		return B_OK;
	}
	p.scans = std::move(*plan);
	// The first batch is read now, so that an unreadable index fails here.
	status = p.NextBatch();
	if (status != B_OK)
		return fail(status);
	if (p.sink) {
		p.live = std::make_unique<bekit::LiveQuery>(p.volume, p.predicateText, p.sink);
		status = p.live->Start();
		if (status != B_OK) {
			p.live.reset();
			return fail(status);
		}
	}
	p.fetchStatus = B_OK;
	return B_OK;
}

bool BQuery::IsLive() const
{
	return fPrivate->sink != nullptr;
}

status_t BQuery::bekit_SetUpdateSink(std::shared_ptr<bekit::QueryUpdateSink> sink)
{
	if (fPrivate->fetched)
		return B_NOT_ALLOWED;
	fPrivate->sink = std::move(sink);
	return B_OK;
}

status_t BQuery::GetNextRef(entry_ref* ref)
{
	if (!ref)
		return B_BAD_VALUE;
	// Next changes the path only for a match.
	return fPrivate->Next(&fPrivate->lastPath, ref);
}

status_t BQuery::GetNextEntry(BEntry* entry, bool traverse)
{
	if (!entry)
		return B_BAD_VALUE;
	entry_ref ref;
	std::string path;
	status_t status = fPrivate->Next(&path, &ref);
	if (status != B_OK) {
		entry->Unset();
		return status;
	}
	fPrivate->lastPath = path;
	return entry->SetTo(path.c_str(), traverse);
}

status_t BQuery::Rewind() { return B_ERROR; }

int32 BQuery::CountEntries() { return B_ERROR; }

const char* BQuery::bekit_LastPath() const { return fPrivate->lastPath.c_str(); }
