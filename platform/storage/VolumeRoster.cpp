#include "VolumeRoster.h"

#include <Errors.h>
#include <Volume.h>
#include <VolumeTable.h>

BVolumeRoster::BVolumeRoster() : fPosition(0) {}

BVolumeRoster::~BVolumeRoster() {}

status_t BVolumeRoster::GetNextVolume(BVolume* volume)
{
	if (!volume)
		return B_BAD_VALUE;
	auto table = bekit::VolumeTable::Current();
	if (fPosition < 0 || size_t(fPosition) >= table->Volumes().size())
		return B_BAD_VALUE;
	return volume->SetTo(table->Volumes()[size_t(fPosition++)].device);
}

void BVolumeRoster::Rewind() { fPosition = 0; }

status_t BVolumeRoster::GetBootVolume(BVolume* volume)
{
	if (!volume)
		return B_BAD_VALUE;
	auto table = bekit::VolumeTable::Current();
	if (table->Volumes().empty())
		return B_ENTRY_NOT_FOUND;
	return volume->SetTo(table->Volumes().front().device);
}
