/*
 * Holds a copy of one volume table entry and answers questions about it by asking the file system
 * or the index at each call. SetTo looks the entry up by device number, while SetToEntry takes it
 * from a caller that has it at hand. A later change of the table does not reach an object already
 * set.
 */
#include "Volume.h"

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Directory.h>
#include <Errors.h>

#include "AttrIndex.h"
#include "HostPaths.h"
#include "VolumePresence.h"
#include "VolumeTable.h"

BVolume::BVolume() : fDevice(dev_t(-1)), fStatus(B_NO_INIT)
{}

BVolume::BVolume(dev_t device) : BVolume()
{
	// A failure is kept in fStatus, where InitCheck finds it.
	SetTo(device);
}

BVolume::BVolume(const BVolume& other)
	: fDevice(other.fDevice), fRoot(other.fRoot), fDatabase(other.fDatabase), fStatus(other.fStatus)
{}

BVolume::~BVolume()
{}

BVolume& BVolume::operator=(const BVolume& other)
{
	fDevice = other.fDevice;
	fRoot = other.fRoot;
	fDatabase = other.fDatabase;
	fStatus = other.fStatus;
	return *this;
}

bool BVolume::operator==(const BVolume& other) const
{
	// Volumes that are not set equal each other whatever their error, so B_NO_INIT matches
	// B_BAD_VALUE; a set one never equals an unset one.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fDevice == other.fDevice && fRoot == other.fRoot;
}

status_t BVolume::InitCheck() const
{
	return fStatus;
}

status_t BVolume::SetTo(dev_t device)
{
	Unset();
	// `volume` points into the table, so this reference must live until the entry has been copied.
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ByDevice(device);
	if (!volume)
		return fStatus = B_BAD_VALUE;
	SetToEntry(volume->device, volume->root, volume->database);
	return B_OK;
}

void BVolume::SetToEntry(dev_t device, const std::string& root, const std::string& database)
{
	fDevice = device;
	fRoot = root;
	fDatabase = database;
	fStatus = B_OK;
}

void BVolume::Unset()
{
	fDevice = dev_t(-1);
	fRoot.clear();
	fDatabase.clear();
	fStatus = B_NO_INIT;
}

dev_t BVolume::Device() const
{
	return fDevice;
}

status_t BVolume::GetRootDirectory(BDirectory* directory) const
{
	if (!directory)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return directory->SetTo(fRoot.c_str());
}

status_t BVolume::GetName(char* name) const
{
	if (!name)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string leaf = bekit::LeafName(fRoot);
	// strncpy writes no terminator when the name fills the space, hence the next line. It also
	// pads with zeros, so `name` must have room for B_FILE_NAME_LENGTH bytes.
	strncpy(name, leaf.c_str(), B_FILE_NAME_LENGTH - 1);
	name[B_FILE_NAME_LENGTH - 1] = '\0';
	return B_OK;
}

bool BVolume::KnowsQuery() const
{
	if (fStatus != B_OK)
		return false;
	bekit::VolumeInfo volume{fDevice, fRoot, fDatabase};
	return bekit::AttrIndex::Exists(volume);
}

bool BVolume::bekit_IsOffline() const
{
	if (fStatus != B_OK)
		return false;
	// Asked as a reader, so the question itself records nothing in the index.
	return !bekit::VolumePresence::Online(bekit::VolumeInfo{fDevice, fRoot, fDatabase});
}

bool BVolume::KnowsAttr() const
{
	if (fStatus != B_OK)
		return false;
	// Reading an absent attribute tells whether the file system has user attributes.
	char byte;
	if (getxattr(fRoot.c_str(), "user.bekit.probe", &byte, 1) >= 0)
		return true;
	// ENODATA means attributes work and this one is absent. Other errors, such as EACCES, do not
	// prove a lack of support and count as yes too.
	return errno != ENOTSUP;
}

bool BVolume::KnowsMime() const
{
	return KnowsAttr();
}

bool BVolume::IsReadOnly() const
{
	struct statvfs st;
	return fStatus == B_OK && statvfs(fRoot.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY);
}

bool BVolume::IsPersistent() const
{
	return fStatus == B_OK;
}

bool BVolume::IsRemovable() const
{
	return false;
}

bool BVolume::IsShared() const
{
	return false;
}

off_t BVolume::Capacity() const
{
	struct statvfs st;
	// The error code takes the place of a byte count, so callers must tell the two apart.
	if (fStatus != B_OK)
		return fStatus;
	if (statvfs(fRoot.c_str(), &st) != 0)
		return bekit::StatusFromErrno(errno);
	// f_blocks counts units of f_frsize, not f_bsize: 1000 blocks of 4096 make 4096000 bytes.
	return off_t(st.f_blocks) * off_t(st.f_frsize);
}

off_t BVolume::FreeBytes() const
{
	struct statvfs st;
	if (fStatus != B_OK)
		return fStatus;
	if (statvfs(fRoot.c_str(), &st) != 0)
		return bekit::StatusFromErrno(errno);
	// f_bavail leaves out the blocks reserved for privileged users, so this can be less than all
	// that is unused.
	return off_t(st.f_bavail) * off_t(st.f_frsize);
}
