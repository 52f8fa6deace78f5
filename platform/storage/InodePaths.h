// The first path under which a query answered each inode, kept compact for a query over a
// million files: a slot (the inode, and where its path's bytes are) in an open-addressed
// table at most half full, and the paths' bytes in blocks never moved once filled. About 80
// bytes per file, against a node and a string of a map.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

class InodePaths {
public:
	// Keeps `path` for `inode` (not 0) and answers true; when a path is kept for it already,
	// answers false with `*first` set to that path (valid until the next Insert).
	bool Insert(int64 inode, std::string_view path, std::string_view* first);
	size_t Count() const { return fCount; }

private:
	struct Slot {
		int64 inode = 0;  // 0: empty
		uint32 offset = 0;
		uint16 block = 0;
		uint16 length = 0;
	};
	static_assert(sizeof(Slot) == 16);

	static size_t Place(int64 inode, size_t mask);
	void Grow();

	static constexpr size_t kBlockSize = 1024 * 1024;
	std::vector<Slot> fSlots;
	std::vector<std::string> fBlocks;
	size_t fCount = 0;
};

}  // namespace bekit
