// rmattr NAME FILE...: removes an attribute through the kit. Every file must have it;
// otherwise nothing is removed.
#include <string>
#include <vector>

#include <Errors.h>
#include <Node.h>

#include "ToolSupport.h"
#include "ProgramManual.h"

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	if (argc < 3 || !argv[1][0]) {
		attrtools::Complain("rmattr", "usage: rmattr NAME FILE...");
		return 2;
	}
	const char* name = argv[1];
	// The nodes opened for the check are the ones used for the removal, so the paths are not
	// looked up again in between; nodes[k - 2] belongs to argv[k].
	std::vector<BNode> nodes(size_t(argc - 2));
	bool ok = true;
	for (int k = 2; k < argc; k++) {
		BNode& node = nodes[size_t(k - 2)];
		attr_info info;
		status_t status = node.SetTo(argv[k]);
		if (status == B_OK)
			status = node.GetAttrInfo(name, &info);
		if (status != B_OK) {
			attrtools::Complain("rmattr",
				std::string(argv[k]) + ": \"" + name + "\": "
					+ (status == B_ENTRY_NOT_FOUND && node.InitCheck() == B_OK
							? std::string("no such attribute")
							: attrtools::Describe(status)));
			ok = false;
		}
	}
	if (!ok)
		return 1;
	// Stops at the first failure; files earlier in the list have lost the attribute by then.
	for (int k = 2; k < argc; k++) {
		status_t status = nodes[size_t(k - 2)].RemoveAttr(name);
		if (status != B_OK) {
			attrtools::Complain("rmattr",
				std::string(argv[k]) + ": cannot remove \"" + name
					+ "\": " + attrtools::Describe(status));
			return 1;
		}
	}
	return 0;
}
