// What a writer last saw of a file: inode, size, modification and change time, and when it
// looked. A file whose stamp still matches its lstat has the attributes, and the index rows,
// it had then, so a re-run may skip it without opening it.
//
// Every change of a file's content or attributes, and a rename, sets its change time. The
// kernel takes that time from a coarse clock (a few milliseconds), so a change made in the
// same tick as the look can keep the change time the look saw. A stamp is therefore
// trusted only when it was taken clearly after the change time it records (`MarginAfter`
// it); a fresh stamp of a just-written file is kept, but does not spare a read until it
// is re-taken later.
//
// Writers vouch for different things: reindex (and the keeper) read only a file's
// attributes, tagwright reads its content too. So a stamp says which (`content`): one
// taken from the attributes alone spares another reading of them, never a reading of the
// tags, or a file copied in or made since tagwright last looked would never be tagged.
#pragma once

#include <sys/stat.h>

#include <SupportDefs.h>

namespace bekit {

struct FileStamp {
	int64 inode = 0;
	int64 size = 0;
	int64 mtime = 0;  // nanoseconds since the epoch
	int64 ctime = 0;
	int64 taken = 0;  // the real-time clock, read just before the lstat
	bool content = false;  // the taker read the file's content, not only its attributes

	// Longer than any coarse clock tick of the kernel.
	static constexpr int64 kMargin = 50 * 1000 * 1000;
	// For a change time in whole hundredths of a second, as file systems that keep
	// coarse times (to the second or two) give them: longer than their step.
	static constexpr int64 kCoarseMargin = 2500 * 1000 * 1000LL;

	static int64 Now();
	static FileStamp Of(const struct stat& st, int64 taken);

	// Same inode, size and times (taken and content aside).
	bool Same(const struct stat& st) const;
	bool Same(const FileStamp& other) const
	{
		return inode == other.inode && size == other.size && mtime == other.mtime
			&& ctime == other.ctime;
	}
	static int64 MarginAfter(int64 changeTime)
	{
		return changeTime % 10000000 == 0 ? kCoarseMargin : kMargin;
	}
	bool Trusted() const { return ctime + MarginAfter(ctime) < taken; }
	// Whether the file, as `st` shows it now, may be skipped on the strength of this stamp.
	bool Spares(const struct stat& st) const { return Trusted() && Same(st); }
	bool Spares(const FileStamp& look) const { return Trusted() && Same(look); }
};

}  // namespace bekit
