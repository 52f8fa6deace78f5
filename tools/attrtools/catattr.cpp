// catattr [-r] NAME FILE...: prints an attribute's value readably (or, with -r, its raw
// bytes). With several files each line starts with "FILE: ". The readable form is escaped
// (OutputText.h); -0 prints it raw, each value ended by a NUL.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Errors.h>
#include <Node.h>

#include "OutputText.h"
#include "ToolSupport.h"
#include "ProgramManual.h"

static int Usage()
{
	attrtools::Complain("catattr", "usage: catattr [-r | -0] NAME FILE...");
	return 2;
}

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	bool raw = false;
	bool nul = false;
	int i = 1;
	if (i < argc && strcmp(argv[i], "-r") == 0) {
		raw = true;
		i++;
	} else if (i < argc && strcmp(argv[i], "-0") == 0) {
		nul = true;
		i++;
	}
	OutputText text(nul);
	if (argc - i < 2 || !argv[i][0])
		return Usage();
	const char* name = argv[i];
	int files = argc - i - 1;
	std::string out;
	bool ok = true;
	for (int k = i + 1; k < argc; k++) {
		BNode node(argv[k]);
		attr_info info;
		status_t status = node.InitCheck();
		if (status == B_OK)
			status = node.GetAttrInfo(name, &info);
		std::string value;
		if (status == B_OK) {
			value.resize(size_t(info.size));
			ssize_t got = node.ReadAttr(name, info.type, 0, value.data(), value.size());
			if (got < 0)
				status = status_t(got);
			else
				value.resize(size_t(got));
		}
		if (status != B_OK) {
			attrtools::Complain("catattr",
				std::string(argv[k]) + ": \"" + name + "\": "
					+ (status == B_ENTRY_NOT_FOUND && node.InitCheck() == B_OK
							? std::string("no such attribute")
							: attrtools::Describe(status)));
			ok = false;
			continue;
		}
		if (files > 1)
			out += (raw ? std::string(argv[k]) : text.Field(argv[k])) + ": ";
		out += raw ? value : text.Field(attrtools::FormatValue(info.type, value)) + text.End();
	}
	if (!ok)
		return 1;
	fwrite(out.data(), 1, out.size(), stdout);
	return 0;
}
