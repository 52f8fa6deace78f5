// query [-d PATH] [-a] PREDICATE: prints the host path of every matching file, one per
// line: on the volume holding PATH, on the boot volume, or (-a) on every volume that
// answers queries. Output appears only when every volume searched answered.
#include <cstdio>
#include <cstring>
#include <string>

#include <Errors.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "ToolSupport.h"
#include "ProgramManual.h"

static int Usage()
{
	attrtools::Complain("query", "usage: query [-d PATH] [-a] PREDICATE");
	return 2;
}

static bool Search(const BVolume& volume, const char* predicate, std::string* out)
{
	BQuery query;
	status_t status = query.SetVolume(&volume);
	if (status == B_OK)
		status = query.SetPredicate(predicate);
	if (status == B_OK)
		status = query.Fetch();
	if (status != B_OK) {
		attrtools::Complain("query", std::string(volume.bekit_root()) + ": "
			+ (status == B_BAD_VALUE ? "invalid predicate \"" + std::string(predicate) + "\""
				: status == B_BAD_INDEX ? "the predicate names no indexed attribute"
				: attrtools::Describe(status)));
		return false;
	}
	entry_ref ref;
	while ((status = query.GetNextRef(&ref)) == B_OK)
		*out += std::string(query.bekit_last_path()) + "\n";
	if (status != B_ENTRY_NOT_FOUND) {
		attrtools::Complain("query", std::string(volume.bekit_root()) + ": "
			+ attrtools::Describe(status));
		return false;
	}
	return true;
}

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	const char* path = nullptr;
	bool all = false;
	int i = 1;
	for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
		if (strcmp(argv[i], "--") == 0) {
			i++;
			break;
		}
		if (strcmp(argv[i], "-d") == 0 && i + 1 < argc)
			path = argv[++i];
		else if (strcmp(argv[i], "-a") == 0)
			all = true;
		else
			return Usage();
	}
	if (argc - i != 1 || (all && path))
		return Usage();
	const char* predicate = argv[i];
	std::string out;
	bool ok = true;
	if (all) {
		BVolumeRoster roster;
		BVolume volume;
		while (roster.GetNextVolume(&volume) == B_OK)
			if (volume.KnowsQuery())
				ok = Search(volume, predicate, &out) && ok;
	} else {
		dev_t device;
		if (!attrtools::VolumeFor("query", path, &device))
			return 1;
		BVolume volume(device);
		if (!volume.KnowsQuery()) {
			attrtools::Complain("query", std::string(volume.bekit_root())
				+ ": the volume does not answer queries (it has no index)");
			return 1;
		}
		ok = Search(volume, predicate, &out);
	}
	if (!ok)
		return 1;
	fputs(out.c_str(), stdout);
	return 0;
}
