// BVolumeRoster: walks the volume table in its order.
#pragma once

#include <SupportDefs.h>

class BVolume;

class BVolumeRoster {
public:
	BVolumeRoster();
	virtual ~BVolumeRoster();

	// 0 and the next volume, each once; B_BAD_VALUE after the last.
	status_t GetNextVolume(BVolume* volume);
	void Rewind();
	// The first volume of the table (the one holding $HOME when the table is the mounts).
	status_t GetBootVolume(BVolume* volume);

	BVolumeRoster(const BVolumeRoster&) = delete;
	BVolumeRoster& operator=(const BVolumeRoster&) = delete;

private:
	int32 fPosition;
};
