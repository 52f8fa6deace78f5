// IndexVoucher: the index keeper's word that a volume's index holds what its files hold, as
// of the moment a reader asks, so that the reader may take hits, values and counts from the
// index without looking at each file.
//
// The scheme is a barrier. The reader sends the keeper a request on its socket
// (<data>/bekit/indexd.sock, beside its lock) and waits for the answer:
//
//   1. The keeper drains the inotify queue of every tree it watches, then applies every
//      change it holds (the same Reindex it applies after a quiet spell), and only then
//      answers, with the tree's top and what below it is not watched.
//   2. inotify queues an event inside the system call that makes the change, before that
//      call returns. So every change whose call returned before the request was sent is in
//      a queue when the keeper drains them, and reaches the index before the answer. The
//      reader reads the index only after the answer: every row it reads is at least as new
//      as every change made before it asked. Changes made after the request race with the
//      read, as they do with a file read by a confirming query.
//   3. The keeper vouches for a tree only when it has watched every followed directory of
//      it since its last complete catch-up (a Reindex of the whole tree begun after the
//      watches were set, that failed on nothing but files refused to this user). These
//      withdraw the voucher until the next such catch-up: a queue overflow, the watch
//      limit, a directory it could not watch (refused, not just gone), a change of the
//      mounts on, above or below the tree's top (a mount over a watched directory tells
//      its watch nothing; the kernel's mount table, /proc/self/mountinfo, is read on every
//      change of it and at each request that follows one), a watch the kernel dropped for
//      an unmount, a tree whose top went or whose volume is offline, a write to the index
//      that failed. A catch-up held is applied within the request when the tree's last
//      one was quick; otherwise the answer is no until it is done.
//      A directory made faster than it is watched needs no withdrawal: the keeper watches
//      it before it walks it (TreeWatch::AddTree), so what was made in it before the watch
//      is found by that walk, which the barrier waits for.
//   4. Liveness needs no stamp: a keeper that was killed answers nothing (the connection
//      is refused, or ends); one that is stopped (SIGSTOP, or a tracer's stop) is seen so
//      in its /proc state every kSlice while the reader waits; one catching a tree up
//      (a long walk: it holds its lock file's third byte meanwhile) is seen so before the
//      request and at the same moments; one that answers nothing within kWait (stuck) is given up. In each case
//      the reader confirms as ever, as it would without a keeper: the word is waited for
//      only while the keeper is applying ordinary changes. The
//      peer is checked: the socket's peer must be of this user and be the process holding
//      the keeper's lock, so a stale socket file or another program bound in its place
//      vouches for nothing. A reader in another mount namespace than the keeper's is not
//      vouched for (the paths would not be the same files). A child of fork() never
//      speaks on its parent's connection.
//
// What a voucher covers: paths within the tree's top, except directories the keeper does
// not follow (a name starting with '.' below the top; its own data, runtime and settings
// directories; other file systems mounted below the top, which the answer lists). A path
// outside that is confirmed as ever, and so is every hit of a query on a volume that keeps
// values in the user's store for files that cannot carry them (those are confirmed by
// their file's stamp, which the keeper does not speak for).
//
// Not closed (documented, as with any inotify watch): a file with a second hard link
// outside the watched directories, changed through that link, is not reported on the
// watched directory; a change to the index database made by a program that bypasses the
// kit (not through a file) is not a change the keeper sees.
//
// Cost: one round trip on a connection kept per process (a few tens of microseconds with
// the keeper idle), plus applying whatever changes the keeper still holds (a reader that
// asks right after a change waits for it to reach the index, as it then should). A keeper
// that did not answer is not asked again by this process for kRetry.
//
// BEKIT_INDEXD=off, or BEKIT_VOUCHER=off, asks nothing: every read confirms.
//
// Thread contract: Ask is safe from any thread; the connection is shared under a mutex.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

struct VolumeInfo;

class IndexVoucher {
public:
	static constexpr bigtime_t kWait = 5000000;
	static constexpr bigtime_t kSlice = 50000;
	static constexpr bigtime_t kRetry = 1000000;
	static constexpr const char* kSocketName = "indexd.sock";

	// Asks the keeper of this environment's data directory to vouch for `volume`'s index.
	// True with the voucher set when it does; false (nothing vouched) otherwise.
	bool Ask(const VolumeInfo& volume);
	bool Vouched() const { return fVouched; }
	// Whether the voucher covers the host path `path` (see above).
	bool Covers(std::string_view path) const;
	// Whether both vouch, for the same top and the same paths left out.
	bool SameWord(const IndexVoucher& other) const
	{
		return fVouched && other.fVouched && fTop == other.fTop && fOutside == other.fOutside;
	}

	// The wire format, shared with the keeper. A request is the volume's root; an answer is
	// "1\n" NAMESPACE "\n" TOP "\n" then one unwatched path per line, or "0\n".
	static std::string Answer(bool vouched, const std::string& top,
		const std::vector<std::string>& outside);
	static bool ParseAnswer(const std::string& text, bool* vouched, std::string* space,
		std::string* top, std::vector<std::string>* outside);
	// The mount namespace of this process, which the keeper's answer must share.
	static std::string MountNamespace();

private:
	bool fVouched = false;
	std::string fTop;
	std::vector<std::string> fOutside;
};

}  // namespace bekit
