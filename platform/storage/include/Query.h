// BQuery: the files of one volume whose attributes match a predicate.
//
// Predicate grammar (see Predicate.h for details):
//   expr    := or
//   or      := and ( "||" and )*
//   and     := unary ( "&&" unary )*
//   unary   := "!" unary | "(" expr ")" | compare
//   compare := word op word
//   op      := "==" | "=" | "!=" | "<" | "<=" | ">" | ">="
//   word    := 'single quoted' | "double quoted" | bare characters up to space, an operator
//              or a parenthesis; a backslash makes the next character literal everywhere.
// The left word names the attribute, the right one is the value. In a string value an
// unescaped "*", "?" or "[...]" makes it a pattern (byte-exact, case-sensitive); '*' alone
// matches every file that has the attribute. A file lacking an attribute matches no
// comparison on it ("!" is applied to the comparisons, as De Morgan rewrites it).
// A string attribute's terminating NUL is not part of the value compared.
//
// A query must name at least one indexed attribute on every branch of an "||": otherwise
// Fetch answers B_BAD_INDEX. An invalid predicate answers B_BAD_VALUE.
//
// Order: the terms of a top-level "||" one after another as written, each file once; within
// a term the order the index holds its entries: by value bytes, then by the bytes of the
// path below the volume's root.
// Every candidate is confirmed on the file itself before it is returned; a stale index entry
// is dropped and repaired. What the confirmation finds decides:
//   file gone                                   no hit; its index entries dropped
//   attribute read: absent, or of another type  no hit; the entry dropped
//   attribute read: another value               the entry repaired; a hit when the value
//                                               read matches
//   file there but unreadable (refused, I/O)    a hit when the predicate holds on the
//                                               values the index has for it (attributes not
//                                               indexed count as absent); the caller's own
//                                               open or read then meets the failure and
//                                               reports it
// So a user's file they may not read still shows up, as it would on a file system that
// answers queries from its index alone.
//
// Live mode: SetTarget before Fetch. After the initial matches, the target gets
// B_QUERY_UPDATE messages as files start or stop matching, whoever changed them:
//   opcode     int32   B_ENTRY_CREATED or B_ENTRY_REMOVED (NodeMonitor.h)
//   device     int32   the volume's dev_t
//   directory  int64   inode of the entry's directory
//   node       int64   inode of the entry
//   name       string  the entry's name
//   be:path    string  bekit: the entry's host path (a removed entry can no longer be
//                      resolved from its directory)
// A file whose value changes but still matches gives nothing; a renamed one gives removed,
// then created. Updates come from a thread of the query's own and stop when the query is
// deleted or cleared; see LiveQuery.h for how changes are noticed and for a slow target.
#pragma once

#include <memory>

#include <EntryList.h>
#include <SupportDefs.h>

class BMessenger;
class BVolume;

namespace bekit {
struct LiveQueryAccess;
class QueryUpdateSink;
}  // namespace bekit

class BQuery : public BEntryList {
public:
	BQuery();
	virtual ~BQuery();

	// Back to a fresh query (no volume, no predicate, not fetched).
	status_t Clear();

	// B_NOT_ALLOWED once fetched; B_BAD_VALUE for an uninitialised volume.
	status_t SetVolume(const BVolume* volume);
	// B_NOT_ALLOWED once fetched; B_BAD_VALUE when the text does not parse.
	status_t SetPredicate(const char* expression);
	status_t GetPredicate(char* buffer, size_t length);
	size_t PredicateLength();
	dev_t TargetDevice() const;

	// B_NO_INIT without a volume or predicate; B_NOT_ALLOWED when already fetched;
	// B_BAD_INDEX as above; B_BAD_DATA (or the database's own status) when the volume's
	// index cannot be read.
	status_t Fetch();
	bool IsLive() const;
	// B_NOT_ALLOWED once fetched; B_BAD_VALUE for a messenger without a target. Defined
	// by the Application Kit, which knows messengers.
	status_t SetTarget(BMessenger target);
	// 0 and the next match; B_ENTRY_NOT_FOUND at the end; at once the set-up's failure
	// (or B_NO_INIT) when Fetch did not succeed.
	virtual status_t GetNextEntry(BEntry* entry, bool traverse = false) override;
	virtual status_t GetNextRef(entry_ref* ref) override;
	// Queries cannot be rewound: B_ERROR.
	virtual status_t Rewind() override;
	virtual int32 CountEntries() override;

	// bekit: the host path of the last match GetNextRef/GetNextEntry answered.
	const char* bekit_LastPath() const;

private:
	friend struct bekit::LiveQueryAccess;

	// Live mode with any receiver of updates: SetTarget's way in. B_NOT_ALLOWED once
	// fetched; null turns live mode off.
	status_t bekit_SetUpdateSink(std::shared_ptr<bekit::QueryUpdateSink> sink);

	class Private;
	std::unique_ptr<Private> fPrivate;
};
