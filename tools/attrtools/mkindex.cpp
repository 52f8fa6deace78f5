// mkindex [-d PATH] [-t TYPE] NAME: creates an attribute index on a volume.
#include <cstring>
#include <string>

#include <Errors.h>
#include <Volume.h>
#include <fs_index.h>

#include "ToolSupport.h"
#include "ProgramManual.h"

static int Usage()
{
	attrtools::Complain("mkindex",
		"usage: mkindex [-d PATH] [-t string|int32|int64|float|double] NAME");
	return 2;
}

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	const char* path = nullptr;
	type_code type = B_STRING_TYPE;
	int i = 1;
	// Stops at the first argument without a leading dash; "--" is stepped over, so the name after
	// it may begin with one.
	for (; i < argc && argv[i][0] == '-'; i++) {
		if (strcmp(argv[i], "--") == 0) {
			i++;
			break;
		}
		if (strcmp(argv[i], "-d") == 0 && i + 1 < argc)
			path = argv[++i];
		else if (strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
			std::string name = argv[++i];
			// TypeFromName knows "bool" and "mime" as attribute types, so they have to be turned
			// away here before it is asked.
			if (name == "bool" || name == "mime" || !attrtools::TypeFromName(name, &type)) {
				attrtools::Complain("mkindex", "unknown index type \"" + name + "\"");
				return Usage();
			}
		} else
			return Usage();
	}
	// Exactly one non-empty name must be left, so an option placed after NAME ends in the usage
	// message.
	if (argc - i != 1 || !argv[i][0])
		return Usage();
	const char* name = argv[i];
	// Without -d, path is still null and VolumeFor picks the boot volume.
	dev_t device;
	if (!attrtools::VolumeFor("mkindex", path, &device))
		return 1;
	status_t status = fs_create_index(device, name, type, 0);
	if (status != B_OK) {
		BVolume volume(device);
		attrtools::Complain("mkindex",
			std::string("cannot create index \"") + name + "\" on " + volume.bekit_Root() + ": "
				+ attrtools::Describe(status));
		return 1;
	}
	return 0;
}
