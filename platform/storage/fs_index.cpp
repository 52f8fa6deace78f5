/*
 * Looks up a volume by device number and works on its attribute indexes: creating, removing,
 * describing and listing them, and reading the values one holds. The calls on indexes go through
 * IndexOf to an AttrIndex, while value reading goes to IndexValues with the volume itself. Both
 * listings are snapshots: opening fills a vector, reading steps a position through it, and closing
 * frees it. The caller owns the handle between open and close.
 */
#include "fs_index.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <Errors.h>

#include "AttrIndex.h"
#include "HostPaths.h"
#include "IndexValues.h"
#include "TypeTable.h"
#include "VolumeTable.h"

// The list is filled once at open, so indexes made or removed later don't show, even after a
// rewind. The one entry buffer is reused by each read.
struct fs_index_dir {
	std::vector<bekit::IndexDescription> indexes;
	size_t position = 0;
	struct dirent entry;
};

struct fs_index_values {
	type_code type = 0;
	std::vector<bekit::IndexValue> values;
	size_t position = 0;
	index_value entry;
};

namespace {

// Turns a device into its volume's index, or B_BAD_VALUE when the table has no such volume. Only
// fs_create_index passes create as true, so the other calls don't ask for a database to be made.
status_t IndexOf(dev_t device, bool create, std::shared_ptr<bekit::AttrIndex>* index)
{
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ByDevice(device);
	if (!volume)
		return B_BAD_VALUE;
	return bekit::AttrIndex::Open(*volume, create, index);
}

}  // namespace

status_t fs_create_index(dev_t device, const char* name, uint32 type, uint32 flags)
{
	// The longest name accepted is B_ATTR_NAME_LENGTH - 1 bytes, which leaves room for the NUL.
	if (!name || !name[0] || strlen(name) >= B_ATTR_NAME_LENGTH)
		return B_BAD_VALUE;
	if (!bekit::IsIndexedType(type))
		return B_BAD_TYPE;
	std::shared_ptr<bekit::AttrIndex> index;
	status_t status = IndexOf(device, true, &index);
	if (status != B_OK)
		return status;
	return index->CreateIndex(name, type, flags);
}

status_t fs_remove_index(dev_t device, const char* name)
{
	if (!name || !name[0])
		return B_BAD_VALUE;
	std::shared_ptr<bekit::AttrIndex> index;
	status_t status = IndexOf(device, false, &index);
	if (status != B_OK)
		return status;
	return index->RemoveIndex(name);
}

status_t fs_stat_index(dev_t device, const char* name, struct index_info* info)
{
	if (!name || !info)
		return B_BAD_VALUE;
	std::shared_ptr<bekit::AttrIndex> index;
	status_t status = IndexOf(device, false, &index);
	if (status != B_OK)
		return status;
	std::vector<bekit::IndexDescription> list;
	status = index->ListIndexes(&list, true);
	if (status != B_OK)
		return status;
	for (const bekit::IndexDescription& d : list)
		if (d.name == name) {
			info->type = d.type;
			// The size reported is the number of entries, not bytes.
			info->size = off_t(d.entries);
			info->creation_time = time_t(d.created);
			info->modification_time = time_t(d.modified);
			info->uid = getuid();
			info->gid = getgid();
			return B_OK;
		}
	return B_ENTRY_NOT_FOUND;
}

fs_index_dir* fs_open_index_dir(dev_t device)
{
	std::shared_ptr<bekit::AttrIndex> index;
	status_t status = IndexOf(device, false, &index);
	if (status != B_OK) {
		// Errors other than B_ENTRY_NOT_FOUND become EIO, including the B_BAD_VALUE of an unknown
		// device.
		errno = status == B_ENTRY_NOT_FOUND ? ENOENT : EIO;
		return nullptr;
	}
	auto* dir = new fs_index_dir;
	if (index->ListIndexes(&dir->indexes) != B_OK) {
		delete dir;
		errno = EIO;
		return nullptr;
	}
	return dir;
}

struct dirent* fs_read_index_dir(fs_index_dir* dir)
{
	if (!dir || dir->position >= dir->indexes.size())
		return nullptr;
	const std::string& name = dir->indexes[dir->position++].name;
	// Zeroing first keeps d_name terminated, since strncpy adds no NUL when it fills its limit.
	memset(&dir->entry, 0, sizeof dir->entry);
	strncpy(dir->entry.d_name, name.c_str(), sizeof dir->entry.d_name - 1);
	dir->entry.d_reclen = sizeof dir->entry;
	return &dir->entry;
}

void fs_rewind_index_dir(fs_index_dir* dir)
{
	if (dir)
		dir->position = 0;
}

status_t fs_close_index_dir(fs_index_dir* dir)
{
	if (!dir)
		return B_BAD_VALUE;
	delete dir;
	return B_OK;
}

fs_index_values* fs_open_index_values(dev_t device, const char* name)
{
	if (!name || !name[0]) {
		errno = EINVAL;
		return nullptr;
	}
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ByDevice(device);
	if (!volume) {
		errno = EINVAL;
		return nullptr;
	}
	auto* values = new fs_index_values;
	status_t status = bekit::IndexValues::Read(*volume, name, &values->type, &values->values);
	if (status != B_OK) {
		delete values;
		errno = status == B_ENTRY_NOT_FOUND ? ENOENT
			: status == B_PERMISSION_DENIED ? EACCES
			: status == B_BUSY              ? EBUSY
											: EIO;
		return nullptr;
	}
	return values;
}

// The result points into the handle: the next read overwrites it, and closing frees it with the
// value bytes. Use size for the length, as a value may contain NULs.
const struct index_value* fs_read_index_values(fs_index_values* values)
{
	if (!values || values->position >= values->values.size())
		return nullptr;
	const bekit::IndexValue& value = values->values[values->position++];
	values->entry.type = values->type;
	values->entry.count = value.count;
	values->entry.size = value.value.size();
	values->entry.value = value.value.c_str();
	return &values->entry;
}

status_t fs_close_index_values(fs_index_values* values)
{
	if (!values)
		return B_BAD_VALUE;
	delete values;
	return B_OK;
}

dev_t dev_for_path(const char* path)
{
	if (!path || !path[0])
		return dev_t(B_BAD_VALUE);
	std::string host = bekit::HostPathFor(path, true);
	// The nearest existing ancestor, resolved through links, decides.
	char resolved[PATH_MAX];
	// For /data/new/x where only /data exists, realpath fails twice and the third try, on /data,
	// settles the volume.
	while (!realpath(host.c_str(), resolved)) {
		if (host == "/")
			return dev_t(B_ENTRY_NOT_FOUND);
		host = bekit::ParentPath(host);
	}
	dev_t device = bekit::DeviceForPath(resolved);
	return device ? device : dev_t(B_ENTRY_NOT_FOUND);
}
