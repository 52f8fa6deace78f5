// Attribute indexes of a volume. An attribute is indexed from the moment an index of its
// name exists on the file's volume; creating the first index creates the volume's index
// database (and so makes BVolume::KnowsQuery true). Calls answer 0 or a negative status.
#pragma once

#include <ctime>
#include <dirent.h>

#include <SupportDefs.h>
#include <fs_info.h>

struct index_info {
	uint32 type;
	off_t size;
	time_t modification_time;
	time_t creation_time;
	uid_t uid;
	gid_t gid;
};

// Index types: B_STRING_TYPE, B_INT32_TYPE, B_INT64_TYPE, B_FLOAT_TYPE, B_DOUBLE_TYPE
// (and their unsigned twins). A string index holds string and MIME attributes.
// Creating an index that exists with the same type answers 0; with another type
// B_FILE_EXISTS. Attributes already on disk come in through bekit::Reindex.
status_t fs_create_index(dev_t device, const char* name, uint32 type, uint32 flags);
status_t fs_remove_index(dev_t device, const char* name);
status_t fs_stat_index(dev_t device, const char* name, struct index_info* info);

// Listing: entries come in name order; d_name holds the index name.
struct fs_index_dir;
fs_index_dir* fs_open_index_dir(dev_t device);
struct dirent* fs_read_index_dir(fs_index_dir* dir);
void fs_rewind_index_dir(fs_index_dir* dir);
status_t fs_close_index_dir(fs_index_dir* dir);

// Values: every distinct value of the index `name`, each with the number of files that
// hold it, in the index's order (by the bytes it keeps: strings without their terminating
// NUL, numbers as their raw bytes in host order). Answered from the index without opening
// a file; rows whose files are gone are not counted, and are dropped from the index (how
// the files are checked: IndexValues.h).
//   fs_open_index_values   nullptr with errno ENOENT when the volume has no index of that
//                          name, EACCES, EBUSY or EIO when its index cannot be read
//   fs_read_index_values   the next value, nullptr after the last; the entry and its bytes
//                          stay valid until the next read or the close
struct index_value {
	uint32 type;        // the index's type
	int64 count;        // files that hold the value, at least 1
	size_t size;        // bytes of value
	const char* value;  // the value's bytes (NUL-terminated past size, for printing)
};
struct fs_index_values;
fs_index_values* fs_open_index_values(dev_t device, const char* name);
const struct index_value* fs_read_index_values(fs_index_values* values);
status_t fs_close_index_values(fs_index_values* values);
