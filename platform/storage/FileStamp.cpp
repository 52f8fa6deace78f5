/*
 * Fills file stamps from a stat result and compares them with a later one, with times as single
 * nanosecond counts.
 */
#include "FileStamp.h"

#include <ctime>

namespace bekit {

namespace {

int64 Nanoseconds(const struct timespec& t)
{
	return int64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

int64 FileStamp::Now()
{
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	return Nanoseconds(now);
}

FileStamp FileStamp::Of(const struct stat& st, int64 taken)
{
	FileStamp stamp;
	stamp.inode = int64(st.st_ino);
	stamp.size = int64(st.st_size);
	stamp.mtime = Nanoseconds(st.st_mtim);
	stamp.ctime = Nanoseconds(st.st_ctim);
	stamp.taken = taken;
	// content stays false, so a taker that has read the file's content must set it afterwards.
	return stamp;
}

bool FileStamp::Same(const struct stat& st) const
{
	return inode == int64(st.st_ino) && size == int64(st.st_size)
		&& mtime == Nanoseconds(st.st_mtim) && ctime == Nanoseconds(st.st_ctim);
}

}  // namespace bekit
