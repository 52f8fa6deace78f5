// listattr FILE...: one line per attribute, "TYPE<tab>SIZE<tab>NAME"; with several files
// each line starts with "FILE: ".
#include <cstdio>
#include <string>

#include <Errors.h>
#include <Node.h>

#include "ToolSupport.h"
#include "ProgramManual.h"

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	if (argc < 2) {
		attrtools::Complain("listattr", "usage: listattr FILE...");
		return 2;
	}
	// Printed only if all files could be listed; one failure suppresses the lines of the others as
	// well.
	std::string out;
	bool ok = true;
	for (int k = 1; k < argc; k++) {
		BNode node(argv[k]);
		if (node.InitCheck() != B_OK) {
			attrtools::Complain("listattr", std::string(argv[k]) + ": "
				+ attrtools::Describe(node.InitCheck()));
			ok = false;
			continue;
		}
		char name[B_ATTR_NAME_LENGTH];
		status_t status;
		// Attribute names come one at a time until the status is no longer B_OK, and that last
		// status is examined after the loop.
		while ((status = node.GetNextAttrName(name)) == B_OK) {
			attr_info info;
			// An attribute may vanish between being named and being looked up; it is left out
			// without failing the run.
			if (node.GetAttrInfo(name, &info) != B_OK)
				continue;
			if (argc > 2)
				out += std::string(argv[k]) + ": ";
			out += attrtools::TypeName(info.type) + "\t" + std::to_string(info.size) + "\t" + name + "\n";
		}
		// B_ENTRY_NOT_FOUND is the normal end of the list, also for a file with no attributes.
		// Anything else broke off the reading.
		if (status != B_ENTRY_NOT_FOUND) {
			attrtools::Complain("listattr", std::string(argv[k]) + ": " + attrtools::Describe(status));
			ok = false;
		}
	}
	if (!ok)
		return 1;
	fputs(out.c_str(), stdout);
	return 0;
}
