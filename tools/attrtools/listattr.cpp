// listattr FILE...: one line per attribute, "TYPE<tab>SIZE<tab>NAME"; with several files
// each line starts with "FILE: ". Names are escaped (OutputText.h); -0 prints them raw,
// each line ended by a NUL.
#include <cstdio>
#include <cstring>
#include <string>

#include <Errors.h>
#include <Node.h>

#include "OutputText.h"
#include "ToolSupport.h"
#include "ProgramManual.h"

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	int first = 1;
	if (first < argc && strcmp(argv[first], "-0") == 0)
		first++;
	if (argc - first < 1) {
		attrtools::Complain("listattr", "usage: listattr [-0] FILE...");
		return 2;
	}
	// first is 2 only when -0 was given, so the comparison doubles as the flag for raw, NUL-ended
	// output.
	OutputText text(first > 1);
	std::string out;
	bool ok = true;
	for (int k = first; k < argc; k++) {
		BNode node(argv[k]);
		if (node.InitCheck() != B_OK) {
			attrtools::Complain("listattr",
				std::string(argv[k]) + ": " + attrtools::Describe(node.InitCheck()));
			ok = false;
			continue;
		}
		char name[B_ATTR_NAME_LENGTH];
		status_t status;
		// Each call yields the next name. B_ENTRY_NOT_FOUND is the normal end of the list, so
		// after the loop any other status is an error.
		while ((status = node.GetNextAttrName(name)) == B_OK) {
			attr_info info;
			// An attribute whose details cannot be read is left out without failing the run.
			if (node.GetAttrInfo(name, &info) != B_OK)
				continue;
			if (argc - first > 1)
				out += text.Field(argv[k]) + ": ";
			out += attrtools::TypeName(info.type) + "\t" + std::to_string(info.size) + "\t"
				+ text.Field(name) + text.End();
		}
		if (status != B_ENTRY_NOT_FOUND) {
			attrtools::Complain("listattr",
				std::string(argv[k]) + ": " + attrtools::Describe(status));
			ok = false;
		}
	}
	// Lines are held back until every file has been read, so a failed run prints complaints and no
	// partial list.
	if (!ok)
		return 1;
	fwrite(out.data(), 1, out.size(), stdout);
	return 0;
}
