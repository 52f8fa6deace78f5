// lsindex [-l] [-d PATH]: lists the attribute indexes of a volume.
// lsindex -v NAME [-d PATH]: every distinct value of the index NAME, "COUNT<TAB>VALUE".
// Names and values are escaped (OutputText.h); -0 prints them raw, each line ended by a NUL.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Errors.h>
#include <Volume.h>
#include <fs_index.h>

#include "OutputText.h"
#include "ToolSupport.h"
#include "ProgramManual.h"

static int Usage()
{
	attrtools::Complain("lsindex",
		"usage: lsindex [-0] [-l] [-d PATH] | lsindex [-0] -v NAME [-d PATH]");
	return 2;
}

// Collects all lines before writing any, so the index is closed again before output starts.
// Returns the exit status: 0, or 1 after a complaint.
static int ListValues(dev_t device, const std::string& root, const char* name,
	const OutputText& text)
{
	fs_index_values* values = fs_open_index_values(device, name);
	if (!values) {
		// A missing index is told apart from an unreadable database by errno, which therefore has
		// to be read before another call can change it.
		attrtools::Complain("lsindex",
			errno == ENOENT ? root + ": no index named " + name
							: root + ": cannot read the index database (" + strerror(errno) + ")");
		return 1;
	}
	std::string out;
	while (const index_value* value = fs_read_index_values(values)) {
		out += std::to_string(value->count);
		out += '\t';
		// Built from pointer and size, so NUL bytes inside a value are kept.
		std::string bytes(value->value, value->size);
		// A string is printed as the index keeps it: one terminating NUL is already gone.
		bool string = value->type == B_STRING_TYPE || value->type == B_MIME_STRING_TYPE;
		// FormatValue drops a terminating NUL, which here would be one belonging to the value
		// itself, so strings go around it.
		out += text.Field(string ? bytes : attrtools::FormatValue(value->type, bytes));
		out += text.End();
	}
	fs_close_index_values(values);
	// The flush brings out a write error, such as a full disk, while it can still be reported and
	// change the exit status.
	if (fwrite(out.data(), 1, out.size(), stdout) != out.size() || fflush(stdout) != 0) {
		attrtools::Complain("lsindex", std::string("cannot write the values: ") + strerror(errno));
		return 1;
	}
	return 0;
}

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	const char* path = nullptr;
	const char* valuesOf = nullptr;
	bool longForm = false;
	bool nul = false;
	// An option that lacks its argument, or -v with an empty name, falls through to the usage
	// message.
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "-d") == 0 && i + 1 < argc)
			path = argv[++i];
		else if (strcmp(argv[i], "-l") == 0)
			longForm = true;
		else if (strcmp(argv[i], "-0") == 0)
			nul = true;
		else if (strcmp(argv[i], "-v") == 0 && i + 1 < argc && argv[i + 1][0])
			valuesOf = argv[++i];
		else
			return Usage();
	}
	// -l adds type and size to a list of indexes and has no meaning for the values of one.
	if (valuesOf && longForm)
		return Usage();
	dev_t device;
	if (!attrtools::VolumeFor("lsindex", path, &device))
		return 1;
	BVolume volume(device);
	if (!volume.KnowsQuery()) {
		attrtools::Complain("lsindex",
			std::string(volume.bekit_Root()) + ": the volume has no indexes");
		return 1;
	}
	OutputText text(nul);
	if (valuesOf)
		return ListValues(device, volume.bekit_Root(), valuesOf, text);
	fs_index_dir* dir = fs_open_index_dir(device);
	if (!dir) {
		attrtools::Complain("lsindex",
			std::string(volume.bekit_Root()) + ": cannot read the index database");
		return 1;
	}
	std::string out;
	while (struct dirent* entry = fs_read_index_dir(dir)) {
		out += text.Field(entry->d_name);
		if (longForm) {
			index_info info;
			// If the details cannot be read, the index is still listed, by name alone.
			if (fs_stat_index(device, entry->d_name, &info) == B_OK)
				out += "\t" + attrtools::TypeName(info.type) + "\t" + std::to_string(info.size);
		}
		out += text.End();
	}
	fs_close_index_dir(dir);
	fwrite(out.data(), 1, out.size(), stdout);
	return 0;
}
