// lsindex [-l] [-d PATH]: lists the attribute indexes of a volume.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Errors.h>
#include <Volume.h>
#include <fs_index.h>

#include "ToolSupport.h"
#include "ProgramManual.h"

static int Usage()
{
	attrtools::Complain("lsindex", "usage: lsindex [-l] [-d PATH]");
	return 2;
}

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	const char* path = nullptr;
	bool longForm = false;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "-d") == 0 && i + 1 < argc)
			path = argv[++i];
		else if (strcmp(argv[i], "-l") == 0)
			longForm = true;
		else
			return Usage();
	}
	dev_t device;
	if (!attrtools::VolumeFor("lsindex", path, &device))
		return 1;
	BVolume volume(device);
	if (!volume.KnowsQuery()) {
		attrtools::Complain("lsindex", std::string(volume.bekit_root()) + ": the volume has no indexes");
		return 1;
	}
	fs_index_dir* dir = fs_open_index_dir(device);
	if (!dir) {
		attrtools::Complain("lsindex", std::string(volume.bekit_root())
			+ ": cannot read the index database");
		return 1;
	}
	std::string out;
	while (struct dirent* entry = fs_read_index_dir(dir)) {
		out += entry->d_name;
		if (longForm) {
			index_info info;
			if (fs_stat_index(device, entry->d_name, &info) == B_OK)
				out += "\t" + attrtools::TypeName(info.type) + "\t" + std::to_string(info.size);
		}
		out += "\n";
	}
	fs_close_index_dir(dir);
	fputs(out.c_str(), stdout);
	return 0;
}
