// The storage kit's read cache: what was read lately, kept for the call that would read it
// again straight after.
//
// Threads and lifetime: every entry belongs to the thread that stored it and is seen by no
// other (no locks); a thread's entries, and the descriptor of its hit, go when it ends.
//
// One validity rule for every entry: an entry is used only while the process's write
// generation is still the one it was stored under and at most kMaxAge has passed since it
// was stored (system_time()). The generation moves on before and after every attribute
// write, rename and removal made through this kit in this process, on any thread
// (WriteMark), so none of those can be missed; what another program changes can go unseen
// for at most kMaxAge, as it can between any check and use. An entry that no longer holds
// is dropped where it is found, and the caller reads afresh.
// The volume table is the one exception: it is read from a file and the mount table, which
// no attribute write changes, so only renames and removals move it on (its own write
// generation), with the same kMaxAge; a writer's per-write lookups would otherwise read it
// afresh for every attribute.
//
// | entry         | stored by                          | used by                                   | given out |
// |---------------|------------------------------------|-------------------------------------------|-----------|
// | confirmed hit | a query, per hit: its descriptor   | the read-only node set to that very ref   | once      |
// |               | and the attribute values read      | next (volume, directory inode and path,   |           |
// |               | through it (or by path, for a      | leaf)                                     |           |
// |               | regular file)                      |                                           |           |
// | node values   | that node (the hit's values);      | GetAttrInfo; then ReadAttr of the same    | once each |
// |               | GetAttrInfo (the value it read)    | node and name. One node's at a time.      |           |
// | volume table  | VolumeTable::Recent()              | per-ref and per-write volume lookups      | -         |
// | confirmation  | a query, in the ref of each hit    | BEntry::SetTo(ref) and its Exists: the    | -         |
// | of a ref      | (Vouch): the leaf was there        | leaf is not looked up again; a hit taken  |           |
// |               |                                    | on the keeper's word holds while its      |           |
// |               |                                    | epoch does (IndexEpoch.h), and then its   |           |
// |               |                                    | directory is not looked up either         |           |
// | directory     | BEntry::SetTo of a confirmed ref,  | the next confirmed refs of that directory | -         |
// | looked up     | after looking its directory up     | this thread resolves, within              |           |
// |               |                                    | kDirectoryAge                             |           |
//
// A confirmation goes with the ref and its copies, for that very ref: a ref built or changed
// by its holder (another name, directory, device or directory path) carries none. It
// vouches only that the leaf was in the directory; a leaf another program renames or
// removes within kMaxAge can still be taken as there. Whether the ref's directory path
// still leads to its directory is looked up when such a ref is resolved, never taken from
// the query; the one lookup serves the refs of the same directory this thread resolves
// next, confirmed before it, for at most kDirectoryAge: a directory another program
// replaces in that moment can go unseen until it has passed, as between any check and use.
//
// The directory handles (DirectoryHandles.h), process-wide and bounded in descriptors (and
// keeping none unless a program asks), stamp their entries by the same rule; past it a
// handle is given out again only after a check that its directory was not removed.
// A caller that only collects refs, or only reads the values the query read, would pay an
// open and a close per hit for nothing: when a hit's descriptor goes unused (left in the
// cache, or taken by a node that never needed it), the thread's next hits are confirmed by
// path, without one, until a hit confirmed so has to be opened again. A read-only file set
// to a regular file's hit read by path is open to its values at once and opens the file
// itself on first need (BNode), as a node opened at once would have: what another program
// does to the file in between is seen then.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

struct entry_ref;

namespace bekit {

class VolumeTable;

class ReadCache {
public:
	static constexpr bigtime_t kMaxAge = 200000;
	static constexpr bigtime_t kDirectoryAge = 1000;

	// The rule: when an entry was stored, and whether it still holds.
	struct Stamp {
		uint64 generation = 0;
		bigtime_t at = 0;
		uint64 entries = 0;  // the generation of renames and removals alone

		// Taken before the values it stamps are read.
		static Stamp Now();
		bool Holds(bigtime_t maxAge = kMaxAge) const;
		// As Holds, with the clock read by the caller (system_time()) just before: one reading
		// serves the checks a call makes together.
		bool HoldsAt(bigtime_t now, bigtime_t maxAge = kMaxAge) const;
	};

	// Moves the generation on for the span of one write, rename or removal: entries stored
	// before or during it no longer hold.
	class WriteMark {
	public:
		// What the write changes: entries (a rename, a removal) or only a node's attributes.
		enum class Of { kEntries, kAttributes };
		explicit WriteMark(Of what = Of::kEntries);
		~WriteMark();
		WriteMark(const WriteMark&) = delete;
		WriteMark& operator=(const WriteMark&) = delete;

	private:
		Of fWhat;
	};

	struct Attribute {
		std::string name;
		type_code type = 0;
		std::string value;
	};

	// What a query read of one hit, through `fd` (-1: by path).
	struct Hit {
		int fd = -1;
		Stamp stamp;
		// Known to be a regular file: a user attribute was read from it, which only regular
		// files and directories carry, and its directory holds no directories. Such a hit
		// read by path keeps its values too, and a read-only file set to it opens it only
		// when something beyond those values is asked for.
		bool regularFile = false;
		// Taken from the index on the keeper's word, not read from the file: its values are
		// the row's exact bytes.
		bool vouched = false;
		std::vector<Attribute> attributes;
	};

	// Whether a node was set to a hit taken on the keeper's word that carried no values (its
	// directory holds directories, so it may be one) since the last call: its caller reads
	// the files' values, which confirmed hits carry.
	static bool TakeVouchedHitOpened();
	// Whether the next hit on this thread is worth confirming through a descriptor.
	static bool WantsDescriptor();
	// A node given a hit's descriptor was closed without using it (the values it was asked
	// for were the hit's): the thread's next hits are read by path.
	static void DescriptorUnused();
	// A node set to a hit read by path needed the file open after all: the thread's next
	// hits come with a descriptor again.
	static void DeferredOpened();
	// Keeps the hit (taking `hit.fd` over: it is closed when replaced or dropped) in place
	// of the last one. `owner` names the query that confirmed it, for DropHitOf.
	static void OfferHit(const void* owner, dev_t device, ino_t directory,
		const std::string& directoryPath, const std::string& leaf, Hit hit);
	// The descriptor of the hit offered last on this thread (now the caller's), when that is
	// `ref`, has one and still holds; its values are kept for `node` (NodeHandle()). -1
	// otherwise. Given out once. With `mayDefer`, a regular file's hit read by path is given
	// out too: -1 with `*deferred` set, its values kept for `node` all the same.
	// `*regularFile` says whether the hit given out is known to be a regular file.
	static int TakeHit(const entry_ref* ref, uint64 node, bool mayDefer = false,
		bool* deferred = nullptr, bool* regularFile = nullptr);
	// Drops the hit when `owner` offered it: a query that ends keeps no file open.
	static void DropHitOf(const void* owner);

	// A handle for one opening of a node, never given out twice in the process.
	static uint64 NodeHandle();
	// Keeps a value of `node` that the caller reported the type and size of, for its
	// ReadAttr next (in place of the node's other reported values; the values of other
	// nodes are dropped).
	static void KeepReported(uint64 node, const std::string& name, type_code type,
		std::string value, Stamp stamp);
	// A value kept for `node` and not reported yet, now marked reported; false when none
	// holds.
	static bool ReportValue(uint64 node, const char* name, type_code* type, size_t* size);
	// Takes a reported value of `node`; false when none holds.
	static bool TakeReported(uint64 node, const char* name, std::string* value);
	static void ForgetNode(uint64 node);

	// Marks `ref`, as it is now, as confirmed by a query under `stamp`; with `epoch`, taken
	// on the keeper's word in that epoch (IndexEpoch.h).
	static void Vouch(entry_ref* ref, Stamp stamp, uint64 epoch = 0);
	// The stamp of `ref`'s confirmation when it still holds at `now` for the ref as it is.
	// A ref taken on the keeper's word holds, past kMaxAge too, while its epoch does: then
	// `*onWord` is set and the stamp is `now`'s, since nothing it names has changed.
	static bool Vouched(const entry_ref* ref, bigtime_t now, Stamp* stamp, bool* onWord = nullptr);
	// Whether this thread looked up the directory path of `ref` (confirmed under
	// `confirmation`) after that confirmation and recently enough, at `now`, to take it again.
	static bool DirectoryLookedUp(const entry_ref* ref, const Stamp& confirmation, bigtime_t now);
	// Keeps the lookup of `ref`'s directory path, begun under `stamp`, that found it leading
	// to the ref's directory.
	static void KeepDirectory(const entry_ref* ref, Stamp stamp);

	// The volume table this thread kept last under `environment` (what the table was read
	// for), while it holds; null otherwise.
	static std::shared_ptr<const VolumeTable> Volumes(const std::string& environment);
	static void KeepVolumes(std::shared_ptr<const VolumeTable> table,
		const std::string& environment, Stamp stamp);
};

}  // namespace bekit
