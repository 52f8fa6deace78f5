/*
 * Steps through the volume table by position. The current table is fetched at each call, so
 * fPosition is checked against its size every time.
 */
#include "VolumeRoster.h"

#include <Errors.h>
#include <Volume.h>

#include "VolumeTable.h"

BVolumeRoster::BVolumeRoster() : fPosition(0)
{}

BVolumeRoster::~BVolumeRoster()
{}

status_t BVolumeRoster::GetNextVolume(BVolume* volume)
{
	if (!volume)
		return B_BAD_VALUE;
	auto table = bekit::VolumeTable::Current();
	// The end of the list gives the same code as a null argument.
	if (fPosition < 0 || size_t(fPosition) >= table->Volumes().size())
		return B_BAD_VALUE;
	const bekit::VolumeInfo& entry = table->Volumes()[size_t(fPosition++)];
	volume->SetToEntry(entry.device, entry.root, entry.database);
	return B_OK;
}

void BVolumeRoster::Rewind()
{
	fPosition = 0;
}

status_t BVolumeRoster::GetBootVolume(BVolume* volume)
{
	if (!volume)
		return B_BAD_VALUE;
	auto table = bekit::VolumeTable::Current();
	if (table->Volumes().empty())
		return B_ENTRY_NOT_FOUND;
	// The first entry is the volume holding $HOME if a mount does, or the first usable line of the
	// volumes file.
	return volume->SetTo(table->Volumes().front().device);
}
