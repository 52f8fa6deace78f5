/*
 * Looks up the device a path lies on, creates there whichever of the TrackAttributes indexes are
 * absent, and tells whether this run created one. Two caches keep repeated calls cheap: the device
 * of the last directory, and fVolumes, which holds the answer for devices already handled.
 */
#include "IndexKeeper.h"

#include <Errors.h>
#include <fs_index.h>
#include <fs_info.h>

#include "TrackAttributes.h"

IndexKeeper::IndexKeeper(std::function<void(const std::string&)> warn) : fWarn(std::move(warn))
{}

bool IndexKeeper::Prepare(const std::string& path, dev_t* deviceOut)
{
	// Files come directory by directory; the volume lookup is done once per directory.
	std::string directory = path.substr(0, path.rfind('/') + 1);
	// A path without a slash gives an empty directory, which would match the initial
	// fLastDirectory and yield device 0, so it is looked up on each call.
	if (directory.empty() || directory != fLastDirectory) {
		fLastDirectory = directory;
		fLastDevice = dev_for_path(path.c_str());
	}
	dev_t device = fLastDevice;
	*deviceOut = device;
	if (static_cast<status_t>(device) < 0) {
		if (!fWarnedNoVolume) {
			fWarn(path
				+ ": not on a volume of the volume table; its attributes are written"
				  " but no index covers them");
			fWarnedNoVolume = true;
		}
		return false;
	}
	auto known = fVolumes.find(device);
	if (known != fVolumes.end())
		return known->second;

	bool created = false;
	for (const TrackAttributes::Index& index : TrackAttributes::Indexes()) {
		index_info info;
		if (fs_stat_index(device, index.name, &info) == B_OK) {
			if (info.type != index.type)
				fWarn(std::string("index ") + index.name + " on the volume of " + path
					+ " has another type; queries on it may miss files");
			continue;
		}
		status_t status = fs_create_index(device, index.name, index.type, 0);
		if (status == B_OK) {
			created = true;
			fCreated++;
		} else {
			fWarn(std::string("cannot create index ") + index.name + " on the volume of " + path
				+ ": " + bekit_status_description(status));
		}
	}
	// Stored even after a failed creation: the volume is not tried again and its warnings are not
	// repeated.
	fVolumes[device] = created;
	return created;
}
