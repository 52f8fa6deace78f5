// The cache of directory handles, and the path set of a query.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <EntryRef.h>
#include <Errors.h>
#include <TempHome.h>

#include "DirectoryHandles.h"
#include "HostPaths.h"
#include "InodePaths.h"
#include "PathSet.h"
#include "ReadCache.h"

namespace {

// Tests the cache of open directories by counting the process's descriptors and by changing
// directories behind its back, and the path set with colliding hashes. Entries are looked up by
// volume number, inode and path, so InodeOf supplies the inode the tests ask for. The volume
// numbers are made up, as the cache takes them only as part of the key. AtRef is tested with a
// handle whose directory has gone, where it must turn to the path.
size_t OpenDescriptors()
{
	size_t count = 0;
	// Listing the directory takes a descriptor too and counts it. That adds the same in each call,
	// so differences still hold.
	for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
		(void)entry;
		count++;
	}
	return count;
}

// Gives 0 when the path can't be read, so it has to be called while the directory still exists.
ino_t InodeOf(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(DirectoryHandles, BoundedLeastRecentlyUsedFirstAndCloseOnExec)
{
	TempHome home;
	std::vector<std::string> dirs;
	for (int i = 0; i < 5; i++)
		dirs.push_back(home.MakeDir("d" + std::to_string(i)));
	bekit::DirectoryHandles handles(3);
	for (int i = 0; i < 3; i++)
		ASSERT_TRUE(handles.Open(7, dirs[i]));
	// Used again, d0 outlives d1 and d2.
	ASSERT_TRUE(handles.Find(7, InodeOf(dirs[0]), dirs[0]));
	// The order from oldest use is now d1, d2, d0. Opening d3 therefore drops d1, and opening d4
	// drops d2.
	ASSERT_TRUE(handles.Open(7, dirs[3]));
	ASSERT_TRUE(handles.Open(7, dirs[4]));
	EXPECT_EQ(handles.Count(), 3u);
	bool cached[] = {true, false, false, true, true};
	for (int i = 0; i < 5; i++) {
		auto handle = handles.Find(7, InodeOf(dirs[i]), dirs[i]);
		EXPECT_EQ(bool(handle), cached[i]) << dirs[i];
		if (handle) {
			EXPECT_EQ(handle->Inode(), InodeOf(dirs[i]));
			// Without this flag the directories would stay open in programs the process starts.
			EXPECT_TRUE(fcntl(handle->FD(), F_GETFD) & FD_CLOEXEC);
		}
	}
	// The key is volume, inode and path together.
	EXPECT_FALSE(handles.Find(8, InodeOf(dirs[0]), dirs[0]));
	// The same directory and inode under another spelling is still not a match.
	EXPECT_FALSE(handles.Find(7, InodeOf(dirs[0]), dirs[0] + "/."));

	// A handle in use stays open when the cache lets it go.
	auto held = handles.Find(7, InodeOf(dirs[4]), dirs[4]);
	handles.Clear();
	EXPECT_EQ(handles.Count(), 0u);
	struct stat st;
	// The shared pointer keeps the descriptor open; it closes when the last holder lets go.
	EXPECT_EQ(fstat(held->FD(), &st), 0);
	// A lower bound lets the oldest go at once.
	for (int i = 0; i < 3; i++)
		handles.Open(7, dirs[i]);
	handles.SetCapacity(1);
	EXPECT_EQ(handles.Count(), 1u);
	// Opened last, d2 is the one that remains.
	EXPECT_TRUE(handles.Find(7, InodeOf(dirs[2]), dirs[2]));
	EXPECT_EQ(handles.Open(7, home.Root() + "/missing"), nullptr);
	EXPECT_EQ(errno, ENOENT);
}

TEST(DirectoryHandles, DescriptorsStayWithinTheBound)
{
	TempHome home;
	// Taken before the cache exists, to be compared both while it is full and after it is gone.
	size_t before = OpenDescriptors();
	{
		bekit::DirectoryHandles handles(8);
		for (int i = 0; i < 300; i++)
			handles.Open(1, home.MakeDir("many/" + std::to_string(i)));
		EXPECT_EQ(handles.Count(), 8u);
		// 300 directories were opened, so handles dropped from the cache must have closed their
		// descriptors.
		EXPECT_LE(OpenDescriptors(), before + 8);
	}
	EXPECT_EQ(OpenDescriptors(), before);

	struct rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	EXPECT_LE(bekit::DirectoryHandles::DefaultCapacity(), 256u);
	struct rlimit low = saved;
	// Lowers the soft limit alone; with the hard limit untouched, the old value can be set again.
	low.rlim_cur = 64;
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
	size_t lowCapacity = bekit::DirectoryHandles::DefaultCapacity();
	// Restored before the result is checked, so the low limit is in force for that one call only.
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
	// A sixteenth of the limit of 64, which leaves the rest for other uses.
	EXPECT_EQ(lowCapacity, 4u);
}

TEST(DirectoryHandles, AHandleFollowsItsDirectoryAndNoticesItsRemoval)
{
	TempHome home;
	std::string dir = home.MakeDir("album");
	home.WriteFile("album/song", "x");
	bekit::DirectoryHandles handles(4);
	auto handle = handles.Open(1, dir);
	ASSERT_TRUE(handle);

	std::filesystem::rename(dir, home.Root() + "/renamed");
	// Opens relative to the descriptor, which stands for the directory itself, so the rename does
	// not matter.
	int fd = openat(handle->FD(), "song", O_RDONLY | O_CLOEXEC);
	EXPECT_GE(fd, 0);
	if (fd >= 0)
		close(fd);
	EXPECT_FALSE(handle->IsRemoved());

	std::filesystem::remove_all(home.Root() + "/renamed");
	EXPECT_TRUE(handle->IsRemoved());
	// The descriptor is still valid, but a removed directory has no entries, so the error is
	// ENOENT.
	EXPECT_LT(openat(handle->FD(), "song", O_RDONLY | O_CLOEXEC), 0);
	EXPECT_EQ(errno, ENOENT);
}

TEST(DirectoryHandles, OnceAWriteCameBetweenOnlyLiveDirectoriesAreGivenOut)
{
	TempHome home;
	std::string live = home.MakeDir("live"), gone = home.MakeDir("gone");
	ino_t goneInode = InodeOf(gone);
	bekit::DirectoryHandles handles(4);
	ASSERT_TRUE(handles.Open(1, live));
	ASSERT_TRUE(handles.Open(1, gone));
	ASSERT_EQ(rmdir(gone.c_str()), 0);

	{
		bekit::ReadCache::WriteMark write;
	}
	EXPECT_FALSE(handles.Find(1, goneInode, gone));
	EXPECT_TRUE(handles.Find(1, InodeOf(live), live));
	EXPECT_EQ(handles.Count(), 1u);
}

TEST(PathSet, MembersAreComparedByTheirBytesNotTheirHash)
{
	bekit::PathSet set;
	// One hash for all: only the bytes can tell them apart.
	// Members are kept as directory and leaf: paths that split alike must still differ.
	const std::string paths[] = {"/a/b", "/a/c", "/a/bc", "", std::string("/a/\0b", 5), "/ab",
		"a/b", "ab", "/", "/a/", "//a/b"};
	for (const std::string& path : paths) {
		// Members with the same hash are already in the set, so a comparison by hash alone would
		// find this path too early.
		EXPECT_FALSE(set.Contains(path, 42)) << path;
		set.Insert(path, 42);
		EXPECT_TRUE(set.Contains(path, 42)) << path;
	}
	// "/a" is the directory part of several members but was never inserted itself.
	EXPECT_FALSE(set.Contains("/a", 42));
	// The hash passed in counts as well: a member is found only with the one it was inserted
	// under.
	EXPECT_FALSE(set.Contains("/a/b", 43));

	// Through growth, with real hashes.
	for (int i = 0; i < 5000; i++) {
		std::string path = "/music/" + std::to_string(i);
		set.Insert(path, bekit::PathSet::Hash(path));
	}
	// 11 paths from the first list and 5000 from the loop, none of them lost or counted twice.
	EXPECT_EQ(set.Count(), 5011u);
	for (int i = 0; i < 5000; i += 499) {
		std::string path = "/music/" + std::to_string(i);
		EXPECT_TRUE(set.Contains(path, bekit::PathSet::Hash(path))) << path;
	}
	EXPECT_FALSE(set.Contains("/music/5000", bekit::PathSet::Hash("/music/5000")));
	EXPECT_FALSE(set.Contains("/music", bekit::PathSet::Hash("/music")));
	// The early members are still found under their own hash after the set has grown.
	EXPECT_TRUE(set.Contains("/a/c", 42));
	EXPECT_TRUE(set.Contains("a/b", 42));
}

TEST(DirectoryHandles, ALookupThroughARemovedDirectoryIsTakenAgainByPath)
{
	TempHome home;
	std::string gone = home.MakeDir("gone");
	std::string path = home.WriteFile("live/song", "x");
	entry_ref ref;
	ASSERT_EQ(bekit::RefForPath(path, &ref), B_OK);
	bekit::DirectoryHandles handles(4);
	// As if the ref's directory inode had been reused after the cached one was removed.
	std::shared_ptr<const bekit::DirectoryHandle> handle = handles.Open(1, gone);
	ASSERT_TRUE(handle);
	ASSERT_EQ(rmdir(gone.c_str()), 0);
	// Gives 0 when the name exists and -1 with errno otherwise, which is how AtRef learns that a
	// try failed.
	auto exists = [](int dirFd, const char* name) {
		struct stat st;
		return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
	};
	// The try through the removed directory fails although the file exists, so it has to be
	// repeated with the path.
	EXPECT_EQ(bekit::AtRef(&ref, path, &handle, exists), 0);
	// The useless handle is taken from the caller, so that the next lookup does not start with it
	// again.
	EXPECT_EQ(handle, nullptr);

	// Through a live directory a missing leaf is just missing.
	handle = handles.Open(1, home.Root() + "/live");
	ASSERT_EQ(unlink(path.c_str()), 0);
	EXPECT_NE(bekit::AtRef(&ref, path, &handle, exists), 0);
	EXPECT_EQ(errno, ENOENT);
	// The directory is alive, so the failure was the leaf's own and the handle stays good for
	// further lookups.
	EXPECT_NE(handle, nullptr);
}

TEST(InodePaths, AnInodeKeepsTheFirstPathItWasAnsweredUnder)
{
	bekit::InodePaths paths;
	std::string_view first;
	// Inodes in a run, as a tree made at once has them, through the table's growth.
	for (int64 inode = 1; inode <= 20000; inode++)
		ASSERT_TRUE(paths.Insert(inode, "/music/" + std::to_string(inode), &first)) << inode;
	EXPECT_EQ(paths.Count(), 20000u);
	for (int64 inode : {int64(1), int64(777), int64(20000)}) {
		EXPECT_FALSE(paths.Insert(inode, "/elsewhere", &first)) << inode;
		EXPECT_EQ(first, "/music/" + std::to_string(inode));
	}
	// Inode numbers far apart, and a path that is empty.
	EXPECT_TRUE(paths.Insert(int64(1) << 40, "", &first));
	EXPECT_FALSE(paths.Insert(int64(1) << 40, "/x", &first));
	EXPECT_EQ(first, "");
	EXPECT_TRUE(paths.Insert(-5, "/negative", &first));
	EXPECT_FALSE(paths.Insert(-5, "/negative", &first));
	EXPECT_EQ(first, "/negative");
}
