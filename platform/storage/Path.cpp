/*
 * Holds a path string together with a status that says whether it may be used. Each SetTo starts
 * with Unset and sets B_OK last, so a failed one leaves an empty path and the error. Append,
 * GetParent and the directory form go through the SetTo that takes text, where paths are checked
 * and converted to host paths.
 */
#include "Path.h"

#include <cstring>

#include <Directory.h>
#include <Entry.h>
#include <EntryRef.h>
#include <Errors.h>

#include "HostPaths.h"

BPath::BPath() : fStatus(B_NO_INIT)
{}

BPath::BPath(const BPath& other) : fPath(other.fPath), fStatus(other.fStatus)
{}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT)
{
	SetTo(ref);
}

BPath::BPath(const BEntry* entry) : fStatus(B_NO_INIT)
{
	SetTo(entry);
}

BPath::BPath(const char* dir, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
	SetTo(dir, leaf, normalize);
}

BPath::~BPath()
{}

status_t BPath::InitCheck() const
{
	return fStatus;
}

status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (!ref)
		return fStatus = B_BAD_VALUE;
	std::string path;
	status_t status = bekit::PathForRef(ref, &path);
	if (status != B_OK)
		return fStatus = status;
	fPath = path;
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (!entry)
		return fStatus = B_BAD_VALUE;
	if (entry->InitCheck() != B_OK)
		return fStatus = entry->InitCheck();
	fPath = entry->bekit_Path();
	return fStatus = B_OK;
}

// `path` must not point into this object's own string, since Unset clears that before it is read.
// The leaf has to be relative; a null or empty one adds nothing.
status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	Unset();
	if (!path || !path[0])
		return fStatus = B_BAD_VALUE;
	if (leaf && leaf[0] == '/')
		return fStatus = B_BAD_VALUE;
	std::string full = bekit::HostPathFor(path, false);
	if (leaf && leaf[0])
		full = bekit::JoinPath(full, leaf);
	fPath = normalize ? bekit::NormalizePath(full) : bekit::HostPathFor(full.c_str(), false);
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize)
{
	Unset();
	if (!dir || dir->InitCheck() != B_OK)
		return fStatus = B_BAD_VALUE;
	return SetTo(dir->bekit_Path(), leaf, normalize);
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	// Refused before anything is changed, so the object keeps its path and its B_OK status.
	if (!path || path[0] == '/')
		return B_BAD_VALUE;
	// A copy, because SetTo clears fPath before it reads its argument.
	std::string base = fPath;
	return SetTo(base.c_str(), path, normalize);
}

// The pointer is into fPath and holds only until the object is changed or destroyed.
const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	if (fPath == "/")
		return "";
	// For "/a/b" the last slash is at 2, so the result starts at 3, "b".
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* path) const
{
	if (!path)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// The root has no parent: `path` is left unset rather than keeping its old value.
	if (fPath == "/") {
		path->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return path->SetTo(bekit::ParentPath(fPath).c_str());
}

bool BPath::operator==(const BPath& other) const
{
	// Two unset paths are equal even if their errors differ; an unset one never equals a set one.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	// A null pointer equals only an unset path.
	if (fStatus != B_OK || !path)
		return fStatus != B_OK && !path;
	return fPath == path;
}

BPath& BPath::operator=(const BPath& other)
{
	fPath = other.fPath;
	fStatus = other.fStatus;
	return *this;
}

BPath& BPath::operator=(const char* path)
{
	if (path)
		SetTo(path);
	else
		Unset();
	return *this;
}
