// The directory a tree walk stands in, held open: every call is relative to it (the
// openat/fstatat family), so a walk reaches entries whose paths are longer than the system
// takes (PATH_MAX), which path-based calls fail with B_NAME_TOO_LONG. Enter keeps the
// directory it leaves open for the way back, up to kHeldParents of them, so that Leave is
// a close and the walk comes back to the very directory it left, even when the child was
// moved meanwhile. Deeper than that, whatever the depth, only the current directory is
// held: Leave takes the parent back through ".." and checks that it is the directory the
// walk came from.
//
// Lifetime and threads: one cursor, one walk, one thread. After a failed Leave the cursor
// stands nowhere (every call fails) and the walk must stop.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

class DirectoryCursor {
public:
	struct Entry {
		std::string name;
		ino_t inode = 0;
		unsigned char type = 0;  // DT_DIR, DT_REG, DT_LNK, ...; DT_UNKNOWN when not said
	};

	DirectoryCursor() = default;
	~DirectoryCursor();
	DirectoryCursor(const DirectoryCursor&) = delete;
	DirectoryCursor& operator=(const DirectoryCursor&) = delete;

	// Stands in the directory at path (the top of the walk; a link to a directory is
	// followed there, as a path named by the caller).
	status_t Open(const std::string& path);

	// The entries of the directory, "." and ".." left out, sorted by name.
	status_t List(std::vector<Entry>* entries);
	// The status of an entry: of the link itself, or with follow of what it names.
	status_t Stat(const std::string& name, struct stat* st, bool follow) const;
	// Into the subdirectory name; never through a symbolic link.
	status_t Enter(const std::string& name);
	// Back to the directory Enter came from; B_ENTRY_NOT_FOUND when ".." is another one
	// now (the directory was moved during the walk).
	status_t Leave();

	// Whether a path can be handed to path-based calls at all.
	static bool PathFits(const std::string& path);

	// Ancestors held open; a walk of music (a few levels) never goes past them.
	static const size_t kHeldParents = 32;

private:
	struct Above {
		dev_t device;
		ino_t inode;
		int fd;  // -1 beyond kHeldParents: found again through ".."
	};
	void Close();

	int fFd = -1;
	bool fListed = false;  // read to its end once: a new listing starts from the beginning
	bool fKnown = false;   // fHere holds the current directory's identity
	std::pair<dev_t, ino_t> fHere;
	std::vector<Above> fLeft;  // the directories above, nearest last
};

}  // namespace bekit
