/*
 * Tags new files with a genre, indexes a tree of them and counts query hits. Create sets the
 * attribute through bare system calls, and Index then brings the values in with a single pass, so
 * it belongs after the last Create; CountMatches can then check the result.
 */
#include "GenreFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Entry.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>
#include <fs_info.h>

#include "Reindex.h"

bool GenreFiles::Create(const std::string& path, const std::string& genre, std::string* error)
{
	// O_EXCL makes an existing path an error, so a file already there is never retagged.
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (fd < 0) {
		*error = "create " + path + ": " + strerror(errno);
		return false;
	}
	// With its terminating NUL, as the platform's own string attributes are stored.
	int set = fsetxattr(fd, "user.Audio:Genre", genre.c_str(), genre.size() + 1, 0);
	// close() may change errno, so the value from fsetxattr is kept for the message.
	int saved = errno;
	close(fd);
	if (set != 0) {
		*error = "setxattr " + path + ": " + strerror(saved);
		return false;
	}
	return true;
}

bool GenreFiles::Index(const std::string& root, std::string* error)
{
	dev_t device = dev_for_path(root.c_str());
	// An error arrives as a negative device number.
	if (status_t(device) < 0) {
		*error = "no volume for " + root;
		return false;
	}
	status_t status = fs_create_index(device, "Audio:Genre", B_STRING_TYPE, 0);
	if (status != B_OK) {
		*error = std::string("fs_create_index: ") + strerror(status);
		return false;
	}
	// One reindex of the tree is faster than one indexed write per file.
	bekit::ReindexStats stats;
	status = bekit::Reindex(root.c_str(), true, &stats);
	if (status != B_OK) {
		*error = std::string("reindex: ") + strerror(status);
		return false;
	}
	return true;
}

int64 GenreFiles::CountMatches(const char* predicate)
{
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		status_t status = query.SetVolume(&volume);
		if (status == B_OK)
			status = query.SetPredicate(predicate);
		if (status == B_OK)
			status = query.Fetch();
		// Negative status codes share the return value with counts, which start at 0.
		if (status != B_OK)
			return status;
		int64 count = 0;
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK)
			count++;
		return count;
	}
	// Reached only when no volume in the roster knows queries.
	return B_ENTRY_NOT_FOUND;
}
