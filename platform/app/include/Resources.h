// BResources: reads the resources an executable carries (or a bare archive written by `rc`).
// Reading only: archives are written by the resource compiler.
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

#include <memory>
#include <string>

namespace bekit {
class ResourceArchive;
}

class BResources {
public:
	BResources();
	// Same as SetTo(path).
	explicit BResources(const char* path);
	~BResources();

	// The resources of the file at `path`: an ELF executable or a bare archive.
	status_t SetTo(const char* path);
	// The resources of an archive held in memory (copied).
	status_t SetTo(const void* archive, size_t size);
	// The resources of the running executable.
	status_t SetToImage();
	void Unset();

	// B_OK once set; B_NO_INIT before; otherwise why the last SetTo failed (ErrorText says more).
	status_t InitCheck() const { return fStatus; }
	const char* ErrorText() const { return fError.c_str(); }

	// The resource's bytes, valid while this object is set to the same file; null when absent.
	const void* LoadResource(type_code type, int32 id, size_t* outSize) const;
	const void* LoadResource(type_code type, const char* name, size_t* outSize) const;
	bool HasResource(type_code type, int32 id) const;
	bool HasResource(type_code type, const char* name) const;

	// Enumeration, in archive order. Each answers false when there is no such resource.
	bool GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
		const char** nameFound, size_t* lengthFound) const;
	bool GetResourceInfo(type_code byType, int32 andIndex, int32* idFound, const char** nameFound,
		size_t* lengthFound) const;
	bool GetResourceInfo(type_code byType, int32 andID, const char** nameFound,
		size_t* lengthFound) const;
	bool GetResourceInfo(type_code byType, const char* andName, int32* idFound,
		size_t* lengthFound) const;

	// Copies up to `length` bytes from `offset` into `data`: B_OK, B_ENTRY_NOT_FOUND for a
	// missing resource, B_BAD_VALUE for a range outside it.
	status_t ReadResource(type_code type, int32 id, void* data, off_t offset, size_t length) const;

	// The parsed archive, for the kit and its tools (ResourceArchive.h).
	const bekit::ResourceArchive& Archive() const { return *fArchive; }

	BResources(const BResources&) = delete;
	BResources& operator=(const BResources&) = delete;

private:
	std::unique_ptr<bekit::ResourceArchive> fArchive;
	status_t fStatus;
	std::string fError;
};
