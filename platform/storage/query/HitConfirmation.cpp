#include "HitConfirmation.h"

#include <cerrno>
#include <sys/stat.h>

#include <EntryRef.h>

#include "AttrIndex.h"
#include "BatchScan.h"
#include "HostPaths.h"
#include "index/IndexedValue.h"
#include "IndexEpoch.h"
#include "QueryCandidate.h"
#include "ReadCache.h"
#include "RowRepair.h"

namespace bekit {

namespace {

bool NamesOnly(const PredicateNode* node, const std::string& attribute)
{
	if (node->kind == PredicateNode::Compare)
		return node->attribute == attribute;
	return NamesOnly(node->left.get(), attribute) && NamesOnly(node->right.get(), attribute);
}

}  // namespace

// Noting on the way whether the file is gone.
const Predicate::Attribute& HitConfirmation::ReadAttribute(QueryCandidate* candidate,
	const std::string& name)
{
	for (auto& entry : fAttributes)
		if (entry.first == name)
			return entry.second;
	fAttributes.emplace_back(name, Predicate::Attribute());
	Predicate::Attribute& attribute = fAttributes.back().second;
	if (candidate->gone || candidate->fromIndex)
		return attribute;
	const IndexRow& row = candidate->row;
	bool own = name == candidate->scan.attribute;
	status_t status = candidate->store.Get(name.c_str(), &attribute.value);
	if (status == B_OK && own && row.type == B_STRING_TYPE
		&& IndexedValue::NormalizedView(B_STRING_TYPE, attribute.value) == row.value) {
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

// False when the index cannot say.
bool HitConfirmation::TakeIndexedAttributes(QueryCandidate* candidate)
{
	std::vector<std::pair<std::string, IndexRow>> indexed;
	if (fIndex.RowsAt(candidate->row.path, &indexed) != B_OK)
		return false;
	candidate->fromIndex = true;
	fAttributes.clear();
	for (const auto& [name, entry] : indexed) {
		Predicate::Attribute attribute;
		attribute.present = true;
		attribute.type = entry.type;
		if (!entry.Bytes(&attribute.value)) {
			attribute.value = entry.value;
			candidate->bytesKnown = false;
		}
		fAttributes.emplace_back(name, std::move(attribute));
	}
	return true;
}

bool HitConfirmation::MatchesPredicate(QueryCandidate* candidate)
{
	bool matches = Predicate::Evaluate(fPredicate.Root(),
		[&](const std::string& name) -> const Predicate::Attribute& {
			return ReadAttribute(candidate, name);
		});
	// A file found gone while the other attributes were read is no hit either.
	return matches && !candidate->gone;
}

bool HitConfirmation::Confirm(const QueryScan& scan, const IndexRow& row, entry_ref* ref)
{
	std::string& dir = fDirectory;
	std::string& leaf = fLeaf;
	size_t slash = row.path.rfind('/');
	if (slash == std::string::npos || slash + 1 >= row.path.size()) {
		dir = ParentPath(row.path);
		leaf = LeafName(row.path);
	} else {
		dir.assign(row.path, 0, slash == 0 ? 1 : slash);
		leaf.assign(row.path, slash + 1);
	}
	// A value kept in the store is confirmed by its file's stamp, which the keeper's word
	// does not speak for.
	// A caller that opens each hit wants its values: confirmed hits carry them.
	if (ref && !fValuesWanted && ReadCache::TakeVouchedHitOpened() && !fCarriedValues)
		fValuesWanted = true;
	const IndexVoucher& voucher = fRows.Voucher();
	if (voucher.Vouched() && !fRows.MayBeKept() && !fValuesWanted && voucher.Covers(row.path))
		if (std::optional<bool> taken = TakeVouched(scan, row, dir, leaf, ref))
			return *taken;
	// A caller that only collects refs has its hits read by path (ReadCache.h).
	bool descriptor = !ref || ReadCache::WantsDescriptor();
	std::optional<ino_t> directory = fReach.Reach(fVolume.device, dir, descriptor);
	ReadCache::Stamp stamp = ReadCache::Stamp::Now();
	QueryCandidate candidate(scan, row,
		fReach.Open(fVolume.device, dir, leaf, row.path, descriptor), stamp, fRows.MayBeKept(),
		fRows.KeptSession());
	fAttributes.clear();
	// The scanned attribute first: it says whether the index entry still holds.
	const Predicate::Attribute& own = ReadAttribute(&candidate, scan.attribute);
	RowRepair::Apply(fIndex, candidate, own);
	if (candidate.gone || candidate.OwnAbsent(own))
		return false;
	if (!own.present && !TakeIndexedAttributes(&candidate))
		return false;
	if (!MatchesPredicate(&candidate) || !directory)
		return false;
	if (!ref)
		return true;
	// Its own attribute read from the file says it is a regular file or a directory.
	candidate.hit.regularFile =
		!candidate.fromIndex && candidate.ownStatus == B_OK && fReach.LeavesOnly(dir, stamp.at);
	return HitHandOver::Give(fOwner, &candidate, &fAttributes, fVolume.device, *directory, dir,
		leaf, ref);
}

std::optional<bool> HitConfirmation::TakeVouched(const QueryScan& scan, const IndexRow& row,
	const std::string& dir, const std::string& leaf, entry_ref* ref)
{
	// A directory reached before in the epoch is not looked up again (IndexEpoch.h).
	const uint64 epoch = fRows.Epoch();
	std::optional<ino_t> directory;
	ino_t reached;
	if (epoch == 0 || fReach.IsLast(dir))
		directory = fReach.Reach(fVolume.device, dir, false);
	else if (IndexEpoch::Directory(epoch, dir, &reached))
		directory = reached;
	else {
		directory = fReach.Reach(fVolume.device, dir, false);
		if (directory)
			IndexEpoch::KeepDirectory(epoch, dir, *directory);
	}
	if (!directory)
		return std::nullopt;
	QueryCandidate candidate(scan, row, -1, ReadCache::Stamp::Now(), false, nullptr);
	fAttributes.clear();
	if (!fOneAttribute) {
		bool one = true;
		for (const QueryScan& each : fRows.Scans())
			one = one && NamesOnly(fPredicate.Root(), each.attribute);
		fOneAttribute = one;
	}
	if (*fOneAttribute) {
		candidate.fromIndex = true;
		Predicate::Attribute own;
		own.present = true;
		own.type = row.type;
		if (!row.Bytes(&own.value)) {
			own.value = row.value;
			candidate.bytesKnown = false;
		}
		fAttributes.emplace_back(scan.attribute, std::move(own));
	} else if (!TakeIndexedAttributes(&candidate))
		return std::nullopt;
	if (!MatchesPredicate(&candidate))
		return false;
	if (!ref)
		return true;
	// A row of a build that kept no tail: the file is read (the keeper's catch-up gives the
	// row its tail).
	if (!candidate.bytesKnown)
		return std::nullopt;
	candidate.hit.vouched = true;
	// With the file's exact bytes, and known to be a regular file by its directory, the hit
	// carries its values as a confirmed one does: a node set to it opens the file only for
	// what they do not answer.
	candidate.hit.regularFile = fReach.LeavesOnly(dir, candidate.hit.stamp.at);
	fCarriedValues = fCarriedValues || candidate.hit.regularFile;
	if (!HitHandOver::Give(fOwner, &candidate, &fAttributes, fVolume.device, *directory, dir, leaf,
			ref))
		return false;
	// The leaf is there: the keeper's word is as good as a look, and lasts for its epoch.
	ReadCache::Vouch(ref, candidate.hit.stamp, epoch);
	return true;
}

}  // namespace bekit
