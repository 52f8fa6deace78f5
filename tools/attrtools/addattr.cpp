// addattr [-t TYPE] NAME VALUE FILE...: writes an attribute through the kit, so indexes
// stay current. Either every file gets the attribute or none is changed.
#include <cstring>
#include <string>
#include <vector>

#include <Errors.h>
#include <Node.h>

#include "ToolSupport.h"
#include "ProgramManual.h"

static int Usage()
{
	attrtools::Complain("addattr",
		"usage: addattr [-t string|mime|int32|int64|float|double|bool] NAME VALUE FILE...");
	return 2;
}

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	type_code type = B_STRING_TYPE;
	int i = 1;
	if (i < argc && strcmp(argv[i], "-t") == 0) {
		if (i + 1 >= argc || !attrtools::TypeFromName(argv[i + 1], &type))
			return Usage();
		i += 2;
	}
	// Ends the options, so that NAME itself may be "-t" or "--".
	if (i < argc && strcmp(argv[i], "--") == 0)
		i++;
	// NAME, VALUE and at least one FILE must remain; the count is tested first, so argv[i] exists
	// when its first character is read.
	if (argc - i < 3 || !argv[i][0])
		return Usage();
	const char* name = argv[i];
	std::string bytes;
	if (!attrtools::EncodeValue(type, argv[i + 1], &bytes)) {
		attrtools::Complain("addattr",
			std::string("\"") + argv[i + 1] + "\" is not a " + attrtools::TypeName(type)
				+ " value");
		return 2;
	}
	struct Target {
		const char* path;
		BNode node;
		bool had = false;
		type_code oldType = 0;
		std::string oldValue;
	};
	// One target per file: "addattr -t int32 Rating 5 a b" has argc 7 and i 3, which leaves 7 - 3
	// - 2 = 2.
	std::vector<Target> targets(size_t(argc - i - 2));
	bool ok = true;
	// First pass: opens every file and saves its old value, writing nothing. A file that cannot be
	// opened does not end the loop, so one run names all such files.
	for (size_t k = 0; k < targets.size(); k++) {
		Target& t = targets[k];
		t.path = argv[i + 2 + int(k)];
		status_t status = t.node.SetTo(t.path);
		if (status != B_OK) {
			attrtools::Complain("addattr",
				std::string(t.path) + ": " + attrtools::Describe(status));
			ok = false;
			continue;
		}
		attr_info info;
		if (t.node.GetAttrInfo(name, &info) == B_OK) {
			t.oldValue.resize(size_t(info.size));
			ssize_t got = t.node.ReadAttr(name, info.type, 0, t.oldValue.data(), t.oldValue.size());
			t.had = got >= 0;
			// Cut to the bytes really read, so that a rollback writes back no padding.
			t.oldValue.resize(got >= 0 ? size_t(got) : 0);
			t.oldType = info.type;
		}
	}
	if (!ok)
		return 1;
	for (size_t k = 0; k < targets.size(); k++) {
		ssize_t wrote = targets[k].node.WriteAttr(name, type, 0, bytes.data(), bytes.size());
		// A short write counts as a failure too; it carries no error code of its own, so
		// B_IO_ERROR is reported for it.
		if (wrote == ssize_t(bytes.size()))
			continue;
		attrtools::Complain("addattr",
			std::string(targets[k].path) + ": cannot write \"" + name
				+ "\": " + attrtools::Describe(wrote < 0 ? status_t(wrote) : B_IO_ERROR));
		// Put back what the files before it held.
		for (size_t back = 0; back < k; back++) {
			// The old type goes back with the old bytes, since the new value may have had another
			// type; a file that had no such attribute loses it again.
			Target& t = targets[back];
			if (t.had)
				t.node.WriteAttr(name, t.oldType, 0, t.oldValue.data(), t.oldValue.size());
			else
				t.node.RemoveAttr(name);
		}
		return 1;
	}
	return 0;
}
