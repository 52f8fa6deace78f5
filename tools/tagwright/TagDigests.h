// What tagwright last wrote to a file's attributes from its tags, kept in the file's volume
// index as a digest per attribute (index/TagDigestTable.h). A value that differs from both
// the digest and the tag was set since by a person or another program: tagwright keeps it
// unless told to take the tags as the truth (-f). Without an index, or for a file tagwright
// never wrote, nothing is known and the tags are the truth.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SupportDefs.h>

namespace bekit {
class AttrIndex;
}

class TagDigests {
public:
	// path: the node's canonical host path.
	explicit TagDigests(const std::string& path);

	static int64 Of(type_code type, const std::string& bytes);

	// Whether a digest is kept for `name`, and which.
	bool Known(const std::string& name, int64* digest) const;
	// Keeps each name's digest where it is not kept already, all under one hold of the
	// index (the writer threads meet at it).
	void Record(const std::vector<std::pair<std::string, int64>>& digests);

private:
	std::string fPath;
	std::shared_ptr<bekit::AttrIndex> fIndex;
	std::map<std::string, int64> fDigests;
};
