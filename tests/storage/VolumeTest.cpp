// The volume table: roster order, identities, longest-prefix membership, indexes.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <Node.h>
#include <Path.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>
#include <fs_info.h>

#include "StorageFixture.h"

namespace {

// Collects the volumes in roster order, which the tests below compare by index. The extra call
// after the loop checks that a finished roster stays finished instead of starting over.
std::vector<BVolume> AllVolumes()
{
	std::vector<BVolume> volumes;
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK)
		volumes.push_back(volume);
	EXPECT_NE(roster.GetNextVolume(&volume), B_OK);
	return volumes;
}

std::string RootOf(const BVolume& volume)
{
	BDirectory root;
	EXPECT_EQ(volume.GetRootDirectory(&root), B_OK);
	BEntry entry;
	root.GetEntry(&entry);
	return entry.bekit_Path();
}

}  // namespace

using VolumeTable = StorageFixture;

TEST_F(VolumeTable, RosterFollowsTheTableAndSkipsMissingRoots)
{
	// The table mixes a comment line, a blank line, a missing root with a trailing comment, and a
	// root padded with spaces. Four roots are named and three exist, so three volumes are
	// expected.
	std::string a = fHome.MakeDir("music"), b = fHome.MakeDir("archive"), c = fHome.MakeDir("more");
	fHome.WriteFile("home/.config/bekit/volumes",
		"# my volumes\n" + a + "\n\n" + fHome.Root() + "/gone   # unplugged\n" + b + "\n  " + c
			+ "  \n");
	// The capture has to surround the roster walk, because the warning about the missing root is
	// expected while the table is being read.
	testing::internal::CaptureStderr();
	std::vector<BVolume> volumes = AllVolumes();
	std::string warnings = testing::internal::GetCapturedStderr();
	ASSERT_EQ(volumes.size(), 3u);
	EXPECT_EQ(RootOf(volumes[0]), a);
	EXPECT_EQ(RootOf(volumes[1]), b);
	EXPECT_EQ(RootOf(volumes[2]), c);
	EXPECT_NE(warnings.find(fHome.Root() + "/gone"), std::string::npos) << warnings;

	// The volume's name is the last component of its root path.
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(volumes[1].GetName(name), B_OK);
	EXPECT_STREQ(name, "archive");
	EXPECT_NE(volumes[0].Device(), volumes[1].Device());
	EXPECT_NE(volumes[1].Device(), volumes[2].Device());

	// The same table gives the same identities, also once it has been read again.
	dev_t first = volumes[0].Device();
	fHome.WriteFile("home/.config/bekit/volumes", a + "\n" + b + "\n" + c + "\n# touched\n");
	std::vector<BVolume> again = AllVolumes();
	ASSERT_EQ(again.size(), 3u);
	EXPECT_EQ(again[0].Device(), first);

	// The boot volume is the first one in the table. A device number that belongs to no volume is
	// refused, and the object then denies knowing queries.
	BVolumeRoster roster;
	BVolume boot;
	ASSERT_EQ(roster.GetBootVolume(&boot), B_OK);
	EXPECT_EQ(boot.Device(), first);
	BVolume unknown;
	EXPECT_EQ(unknown.SetTo(dev_t(12345)), B_BAD_VALUE);
	EXPECT_FALSE(unknown.KnowsQuery());
}

TEST_F(VolumeTable, FilesBelongToTheLongestRootPrefix)
{
	std::string outer = fHome.MakeDir("outer"), inner = fHome.MakeDir("outer/inner");
	// "innermost" starts with the same letters as "inner" but is a different directory, so a plain
	// text prefix match would give its files to the wrong volume.
	fHome.MakeDir("outer/innermost");
	fHome.WriteFile("home/.config/bekit/volumes", outer + "\n" + inner + "\n");
	dev_t outerDev = dev_for_path(outer.c_str()), innerDev = dev_for_path(inner.c_str());
	// Errors come back as negative status codes inside a dev_t, which is unsigned on Linux;
	// without the cast an error would look like a large valid device.
	ASSERT_GT(status_t(outerDev), 0);
	ASSERT_GT(status_t(innerDev), 0);
	EXPECT_NE(outerDev, innerDev);
	// The path doesn't exist, so membership has to follow from the path text alone.
	EXPECT_EQ(dev_for_path((inner + "/deep/not-yet.mp3").c_str()), innerDev);
	EXPECT_EQ(dev_for_path((outer + "/innermost/x").c_str()), outerDev);
	EXPECT_EQ(dev_for_path((outer + "/file").c_str()), outerDev);
	EXPECT_LT(status_t(dev_for_path("/etc/hostname")), 0);

	fHome.WriteFile("outer/inner/song");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((inner + "/song").c_str(), &ref), B_OK);
	EXPECT_EQ(ref.device, innerDev);
}

TEST_F(VolumeTable, VolumeAnswersQueriesOnceItHasAnIndex)
{
	MakeVolumes(2);
	BVolume volume(Device(0));
	ASSERT_EQ(volume.InitCheck(), B_OK);
	EXPECT_FALSE(volume.KnowsQuery());
	EXPECT_TRUE(volume.KnowsAttr());
	// A volume without an index has no index directory to open, which goes together with
	// KnowsQuery being false.
	EXPECT_EQ(fs_open_index_dir(volume.Device()), nullptr);

	ASSERT_EQ(fs_create_index(volume.Device(), "Audio:Genre", B_STRING_TYPE, 0), B_OK);
	ASSERT_EQ(fs_create_index(volume.Device(), "Audio:Bitrate", B_INT32_TYPE, 0), B_OK);
	EXPECT_TRUE(volume.KnowsQuery());
	// Indexes belong to one volume: those made on volume 0 leave volume 1 unable to answer
	// queries.
	EXPECT_FALSE(BVolume(Device(1)).KnowsQuery());

	// Creating it again is harmless; with another type it is refused.
	EXPECT_EQ(fs_create_index(volume.Device(), "Audio:Genre", B_STRING_TYPE, 0), B_OK);
	EXPECT_EQ(fs_create_index(volume.Device(), "Audio:Genre", B_INT32_TYPE, 0), B_FILE_EXISTS);
	EXPECT_EQ(fs_create_index(volume.Device(), "x", B_RECT_TYPE, 0), B_BAD_TYPE);

	fs_index_dir* dir = fs_open_index_dir(volume.Device());
	ASSERT_NE(dir, nullptr);
	std::vector<std::string> names;
	while (dirent* entry = fs_read_index_dir(dir))
		names.push_back(entry->d_name);
	fs_close_index_dir(dir);
	// The names are expected in alphabetical order, although Audio:Genre was created first.
	EXPECT_EQ(names, (std::vector<std::string>{"Audio:Bitrate", "Audio:Genre"}));
	index_info info;
	ASSERT_EQ(fs_stat_index(volume.Device(), "Audio:Bitrate", &info), B_OK);
	EXPECT_EQ(info.type, B_INT32_TYPE);
	ASSERT_EQ(fs_remove_index(volume.Device(), "Audio:Bitrate"), B_OK);
	EXPECT_EQ(fs_stat_index(volume.Device(), "Audio:Bitrate", &info), B_ENTRY_NOT_FOUND);

	// The database is private to the user.
	std::string database;
	// The database is found by its extension, so the test doesn't depend on its file name; the
	// assertion after the loop keeps the permission check from running on an empty path.
	for (const auto& e : std::filesystem::directory_iterator(fHome.Data() + "/bekit"))
		if (e.path().extension() == ".db")
			database = e.path();
	ASSERT_FALSE(database.empty());
	EXPECT_EQ(std::filesystem::status(database).permissions() & std::filesystem::perms::all,
		std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(VolumeTable, ARewrittenTableReachesRefsAndIndexedWritesAtOnce)
{
	MakeVolumes(2);
	std::string song = File(1, "song");
	entry_ref ref;
	// The ref is taken while volume 1 is still in the table, so the later checks show what happens
	// to a ref that outlives its volume's entry.
	ASSERT_EQ(get_ref_for_path(song.c_str(), &ref), B_OK);
	ASSERT_EQ(fs_create_index(Device(1), "Audio:Genre", B_STRING_TYPE, 0), B_OK);

	// Without its volume in the table the ref names nothing.
	fHome.WriteFile("home/.config/bekit/volumes", Root(0) + "\n");
	EXPECT_LT(status_t(dev_for_path(Root(1).c_str())), 0);
	EXPECT_EQ(BEntry(&ref).InitCheck(), B_ENTRY_NOT_FOUND);

	// Back in the table, an indexed write and the ref work straight away.
	fHome.WriteFile("home/.config/bekit/volumes", Root(0) + "\n" + Root(1) + "\n");
	BNode node(song.c_str());
	// The write comes straight after the table is rewritten, with no lookup in between that could
	// refresh the table first. The 5 bytes are "Rock" and its NUL.
	ASSERT_EQ(node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, "Rock", 5), 5);
	EXPECT_EQ(Paths(1, GenreTerm("Rock")), (std::vector<std::string>{song}));
	fHome.WriteFile("home/.config/bekit/volumes", Root(0) + "\n");
	// This lookup makes the shortened table take effect before the full one is written back, so
	// the ref has to recover from a real absence.
	EXPECT_LT(status_t(dev_for_path(Root(1).c_str())), 0);
	fHome.WriteFile("home/.config/bekit/volumes", Root(0) + "\n" + Root(1) + "\n");
	EXPECT_EQ(BEntry(&ref).InitCheck(), B_OK);
}

TEST_F(VolumeTable, WithoutATableTheMountsServeTheOneHoldingHomeFirst)
{
	BVolumeRoster roster;
	BVolume boot;
	ASSERT_EQ(roster.GetBootVolume(&boot), B_OK);
	std::string root = RootOf(boot);
	std::string home = std::filesystem::canonical(fHome.Home()).string();
	// The slash is part of the comparison so that /home holds /home/x but not /homestead. The root
	// "/" is tested separately, since adding a slash would give "//".
	EXPECT_TRUE(root == "/" || home.compare(0, root.size() + 1, root + "/") == 0) << root;
	for (const BVolume& volume : AllVolumes()) {
		std::string r = RootOf(volume);
		// Searching backwards from position 0 can match only at the start, so a result of 0 means
		// the root lies below that pseudo file system.
		EXPECT_NE(r.rfind("/proc", 0), 0u) << r;
		EXPECT_NE(r.rfind("/sys", 0), 0u) << r;
	}
}
