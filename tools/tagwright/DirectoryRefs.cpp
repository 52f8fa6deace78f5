/*
 * Resolves a path in full, then serves later paths with the same directory text by renaming a copy
 * of that ref.
 */
#include "DirectoryRefs.h"

#include <Entry.h>
#include <Errors.h>

status_t DirectoryRefs::For(const std::string& path, entry_ref* ref)
{
	size_t slash = path.rfind('/');
	std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
	std::string leaf = path.substr(directory.size());
	bool plainLeaf = !leaf.empty() && leaf != "." && leaf != "..";
	if (fKnown && plainLeaf && directory == fDirectory) {
		*ref = fLast;
		return ref->set_name(leaf.c_str());
	}
	status_t status = get_ref_for_path(path.c_str(), ref);
	// A failed lookup or a leaf such as ".." forgets the remembered directory.
	fKnown = status == B_OK && plainLeaf;
	if (fKnown) {
		fDirectory = directory;
		fLast = *ref;
	}
	return status;
}
