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
