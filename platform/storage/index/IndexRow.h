// One row of the index: a file's value of one indexed attribute (AttrIndex.h has the table).
// `path` is the host path in the API, the stored path inside the index's own code.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace bekit {

struct IndexRow {
	std::string path;
	int64 inode = 0;
	type_code type = 0;
	std::string value;
};

}  // namespace bekit
