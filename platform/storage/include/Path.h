// BPath: an absolute host path. Constructing from a kit path (/boot/home/...) maps it
// (PathMapping.h), so Path() always answers a path Linux programs can open.
#pragma once

#include <string>

#include <SupportDefs.h>

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
public:
	BPath();
	BPath(const BPath& other);
	BPath(const entry_ref* ref);
	BPath(const BEntry* entry);
	BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
	BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
	virtual ~BPath();

	status_t InitCheck() const;

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	// A relative `path` is taken against the working directory. `leaf` must be relative.
	// normalize false keeps the text as given (after mapping, without a trailing slash);
	// normalize true also removes "." and ".." components and repeated slashes.
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BDirectory* dir, const char* leaf = nullptr, bool normalize = false);
	void Unset();

	status_t Append(const char* path, bool normalize = false);

	// nullptr when not initialised.
	const char* Path() const;
	const char* Leaf() const;
	status_t GetParent(BPath* path) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }
	bool operator!=(const char* path) const { return !(*this == path); }
	BPath& operator=(const BPath& other);
	BPath& operator=(const char* path);

private:
	std::string fPath;
	status_t fStatus;
};
