// Refs resolved through their directory's handle, hits of a query opened from the
// descriptor that confirmed them or on first need, and refs resolved on the query's
// confirmation: what they answer when the tree changes under them.
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <Node.h>
#include <Path.h>
#include <Query.h>
#include <Volume.h>
#include <fs_index.h>

#include "DirectoryHandles.h"
#include "ReadCache.h"
#include "StorageFixture.h"

namespace {

entry_ref RefFor(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

std::string Genre(BNode& node)
{
	attr_info info;
	if (node.GetAttrInfo("Audio:Genre", &info) != B_OK)
		return "(none)";
	std::string value(size_t(info.size), '\0');
	ssize_t got = node.ReadAttr("Audio:Genre", B_STRING_TYPE, 0, value.data(), value.size());
	if (got < 0)
		return "(unreadable)";
	value.resize(size_t(got));
	return value.c_str();
}

std::string Contents(BFile& file)
{
	char buffer[64];
	ssize_t got = file.ReadAt(0, buffer, sizeof buffer);
	return got < 0 ? "(unreadable)" : std::string(buffer, size_t(got));
}

}  // namespace

class RefResolution : public StorageFixture {
protected:
	void SetUp() override
	{
		MakeVolumes(1);
		ASSERT_EQ(fs_create_index(Device(0), "Audio:Genre", B_STRING_TYPE, 0), B_OK);
	}

	// Runs the live predicate and keeps the query open for the caller.
	void Start(BQuery* query)
	{
		BVolume volume(Device(0));
		ASSERT_EQ(query->SetVolume(&volume), B_OK);
		ASSERT_EQ(query->SetPredicate("Audio:Genre=='*'"), B_OK);
		ASSERT_EQ(query->Fetch(), B_OK);
	}
};

TEST_F(RefResolution, ALeafThatChangedKindOrWentAwayAnswersAsItIsNow)
{
	std::string dir = fHome.MakeDir("vol0/lib");
	struct Case {
		const char* name;
		void (*change)(const std::string& path);
		bool exists;
		status_t file, node;
	} cases[] = {
		{"kept", [](const std::string&) {}, true, B_OK, B_OK},
		{"removed", [](const std::string& p) { unlink(p.c_str()); }, false, B_ENTRY_NOT_FOUND,
			B_ENTRY_NOT_FOUND},
		{"now-a-dir",
			[](const std::string& p) {
				unlink(p.c_str());
				mkdir(p.c_str(), 0755);
			},
			true, B_IS_A_DIRECTORY, B_OK},
		{"now-a-link",
			[](const std::string& p) {
				unlink(p.c_str());
				ASSERT_EQ(symlink("kept", p.c_str()), 0);
			},
			true, B_OK, B_OK},
		{"now-a-dangling-link",
			[](const std::string& p) {
				unlink(p.c_str());
				ASSERT_EQ(symlink("nowhere", p.c_str()), 0);
			},
			true, B_ENTRY_NOT_FOUND, B_ENTRY_NOT_FOUND},
	};
	for (const Case& c : cases) {
		std::string path = fHome.WriteFile(std::string("vol0/lib/") + c.name, c.name);
		entry_ref ref = RefFor(path);
		// Resolved once, so that the directory's handle is cached when the leaf changes.
		ASSERT_EQ(BFile(&ref, B_READ_ONLY).InitCheck(), B_OK) << c.name;
		c.change(path);
		// An entry may name nothing; its directory is still the ref's.
		BEntry entry(&ref);
		ASSERT_EQ(entry.InitCheck(), B_OK) << c.name;
		EXPECT_EQ(entry.Exists(), c.exists) << c.name;
		BPath resolved(&entry);
		EXPECT_STREQ(resolved.Path(), path.c_str()) << c.name;
		BFile file(&ref, B_READ_ONLY);
		EXPECT_EQ(file.InitCheck(), c.file) << c.name;
		EXPECT_EQ(BNode(&ref).InitCheck(), c.node) << c.name;
		if (c.file == B_OK) {
			// The file itself, or the one the link leads to.
			EXPECT_EQ(Contents(file), "kept") << c.name;
		}
	}
}

TEST_F(RefResolution, ARemovedDirectoryIsNeverReadThroughItsOldHandle)
{
	std::string path = fHome.WriteFile("vol0/album/song", "old");
	std::string dir = Root(0) + "/album";
	entry_ref ref = RefFor(path);
	ASSERT_EQ(BFile(&ref, B_READ_ONLY).InitCheck(), B_OK);
	ino_t before = ref.directory;

	// A new directory at the same path; the file system may give it the same inode.
	std::filesystem::remove_all(dir);
	fHome.WriteFile("vol0/album/song", "new");
	struct stat st;
	ASSERT_EQ(stat(dir.c_str(), &st), 0);
	bool reused = st.st_ino == before;
	BFile file(&ref, B_READ_ONLY);
	BEntry entry(&ref);
	if (reused) {
		// The ref names that inode and leaf again: it resolves, to what is there now.
		ASSERT_EQ(file.InitCheck(), B_OK);
		EXPECT_EQ(Contents(file), "new");
		EXPECT_TRUE(entry.Exists());
	} else {
		EXPECT_EQ(file.InitCheck(), B_ENTRY_NOT_FOUND);
		EXPECT_EQ(entry.InitCheck(), B_ENTRY_NOT_FOUND);
	}
	// A fresh ref of the new directory always resolves.
	entry_ref fresh = RefFor(path);
	BFile again(&fresh, B_READ_ONLY);
	ASSERT_EQ(again.InitCheck(), B_OK);
	EXPECT_EQ(Contents(again), "new");
	RecordProperty("inode_reused", reused ? "yes" : "no");
}

TEST_F(RefResolution, AHitOpensFromItsConfirmationUnlessSomethingCameBetween)
{
	std::string plain = File(0, "lib/a-plain"), written = File(0, "lib/b-written");
	std::string renamed = File(0, "lib/c-renamed"), folder = fHome.MakeDir("vol0/lib/d-folder");
	for (const std::string& path : {plain, written, renamed, folder})
		Tag(path, "Rock");

	BQuery query;
	Start(&query);
	entry_ref ref;
	// Opened straight after its confirmation: the value it was confirmed with.
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "a-plain");
	BFile file(&ref, B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_EQ(Genre(file), "Rock");
	// A second node of the same ref reads the file itself.
	BNode second(&ref);
	EXPECT_EQ(Genre(second), "Rock");

	// A write of this process between confirmation and opening is seen.
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "b-written");
	Tag(written, "Jazz");
	ASSERT_EQ(file.SetTo(&ref, B_READ_ONLY), B_OK);
	EXPECT_EQ(Genre(file), "Jazz");

	// Renamed through the kit in between: the ref names nothing any more.
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "c-renamed");
	ASSERT_EQ(BEntry(renamed.c_str()).Rename("e-moved"), B_OK);
	EXPECT_EQ(file.SetTo(&ref, B_READ_ONLY), B_ENTRY_NOT_FOUND);
	EXPECT_FALSE(BEntry(&ref).Exists());

	// A directory is still no file, however it was confirmed; as a node it opens.
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "d-folder");
	EXPECT_EQ(file.SetTo(&ref, B_READ_ONLY), B_IS_A_DIRECTORY);
	BNode node(&ref);
	EXPECT_EQ(Genre(node), "Rock");
}

TEST_F(RefResolution, AChangeOnAnotherThreadBetweenConfirmationAndOpeningIsSeen)
{
	std::string written = File(0, "lib/a-written"), renamed = File(0, "lib/b-renamed");
	for (const std::string& path : {written, renamed})
		Tag(path, "Rock");
	struct Case {
		const char* name;
		std::function<void()> change;
		status_t opened;
		const char* genre;
	} cases[] = {
		{"a-written", [&] { Tag(written, "Jazz"); }, B_OK, "Jazz"},
		{"b-renamed", [&] { ASSERT_EQ(BEntry(renamed.c_str()).Rename("c-moved"), B_OK); },
			B_ENTRY_NOT_FOUND, nullptr},
	};
	BQuery query;
	Start(&query);
	for (const Case& c : cases) {
		entry_ref ref;
		ASSERT_EQ(query.GetNextRef(&ref), B_OK);
		ASSERT_STREQ(ref.name, c.name);
		std::thread(c.change).join();
		BFile file;
		EXPECT_EQ(file.SetTo(&ref, B_READ_ONLY), c.opened) << c.name;
		if (c.genre) {
			EXPECT_EQ(Genre(file), c.genre) << c.name;
		}
	}
}

TEST_F(RefResolution, QueriesConfirmAsBeforeWhenTheDirectoryChangesUnderThem)
{
	std::string first = File(0, "a/1"), second = File(0, "a/2"), link = Root(0) + "/a/3";
	std::string other = File(0, "b/1");
	for (const std::string& path : {first, second, other})
		Tag(path, "Rock");
	File(0, "a/3");
	Tag(link, "Rock");
	// Behind the index: a link where a tagged file was.
	ASSERT_EQ(unlink(link.c_str()), 0);
	ASSERT_EQ(symlink("1", link.c_str()), 0);

	BQuery query;
	Start(&query);
	entry_ref ref;
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	EXPECT_EQ(std::string(query.bekit_LastPath()), first);

	// The directory goes and comes back with a file of another value; its handle, cached
	// and in use by the query, names a removed directory now.
	std::filesystem::remove_all(Root(0) + "/a");
	std::string back = fHome.WriteFile("vol0/a/2", "new");
	ASSERT_EQ(setxattr(back.c_str(), "user.Audio:Genre", "Jazz", 5, 0), 0);
	std::vector<std::string> rest;
	while (query.GetNextRef(&ref) == B_OK)
		rest.push_back(query.bekit_LastPath());
	// The new a/2 is read by path: it matches with its new value (and its entry is
	// repaired); the link has no attribute and is dropped; b/1 is untouched.
	EXPECT_EQ(rest, (std::vector<std::string>{back, other}));
	EXPECT_EQ(Paths(0, GenreTerm("Jazz")), (std::vector<std::string>{back}));
	EXPECT_EQ(Paths(0, GenreTerm("Rock")), (std::vector<std::string>{other}));

	// With no handles at all the same answers come by path, and refs open by path.
	bekit::DirectoryHandles& handles = bekit::DirectoryHandles::Default();
	size_t capacity = handles.Capacity();
	handles.SetCapacity(0);
	EXPECT_EQ(handles.Count(), 0u);
	EXPECT_EQ(Paths(0, "Audio:Genre=='*'"), (std::vector<std::string>{back, other}));
	entry_ref fresh;
	ASSERT_EQ(get_ref_for_path(back.c_str(), &fresh), B_OK);
	BFile file(&fresh, B_READ_ONLY);
	EXPECT_EQ(Genre(file), "Jazz");
	EXPECT_EQ(handles.Count(), 0u);
	handles.SetCapacity(capacity);
}

TEST_F(RefResolution, AQueryThatEndsLeavesNoFileOpenAndItsRefsStillOpen)
{
	std::string song = File(0, "lib/song");
	Tag(song, "Rock");
	bekit::DirectoryHandles::Default().Clear();
	auto descriptors = [] {
		return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
			std::filesystem::directory_iterator());
	};
	auto before = descriptors();
	entry_ref ref;
	{
		BQuery query;
		Start(&query);
		ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	}
	bekit::DirectoryHandles::Default().Clear();
	EXPECT_EQ(descriptors(), before);
	BFile file(&ref, B_READ_ONLY);
	EXPECT_EQ(Genre(file), "Rock");
}

TEST_F(RefResolution, HitsNobodyOpensAreReadByPathAndOpenedWhenTheirDataIsAskedFor)
{
	std::vector<std::string> songs;
	for (const char* name : {"1", "2", "3", "4", "5"}) {
		songs.push_back(fHome.WriteFile(std::string("vol0/lib/") + name, name));
		Tag(songs.back(), "Rock");
	}
	struct stat lib;
	ASSERT_EQ(stat((Root(0) + "/lib").c_str(), &lib), 0);
	if (lib.st_nlink != 2)
		GTEST_SKIP() << "the file system does not count subdirectories: every hit opens at once";
	BQuery query;
	Start(&query);
	entry_ref ref;
	// The first hit is left alone: the next one is confirmed without a descriptor. A file set
	// to it starts from the value the query read a moment before, as from a descriptor, and
	// opens the file when its data is asked for.
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "2");
	ASSERT_EQ(setxattr(songs[1].c_str(), "user.Audio:Genre", "Jazz", 5, 0), 0);
	BFile file(&ref, B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_EQ(Genre(file), "Rock");
	EXPECT_EQ(Contents(file), "2");
	EXPECT_EQ(Genre(file), "Jazz");

	// Opened after all: the next hit comes with its descriptor and its value.
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "3");
	ASSERT_EQ(setxattr(songs[2].c_str(), "user.Audio:Genre", "Blues", 6, 0), 0);
	ASSERT_EQ(file.SetTo(&ref, B_READ_ONLY), B_OK);
	EXPECT_EQ(Genre(file), "Rock");
	BNode again(&ref);
	EXPECT_EQ(Genre(again), "Blues");

	// That descriptor went unused, and so does the next: the one after is read by path. Its
	// leaf made a directory before the file is opened answers as a directory then.
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "4");
	ASSERT_EQ(file.SetTo(&ref, B_READ_ONLY), B_OK);
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "5");
	ASSERT_EQ(file.SetTo(&ref, B_READ_ONLY), B_OK);
	ASSERT_EQ(unlink(songs[4].c_str()), 0);
	ASSERT_EQ(mkdir(songs[4].c_str(), 0755), 0);
	EXPECT_EQ(Genre(file), "Rock");
	EXPECT_EQ(Contents(file), "(unreadable)");
	EXPECT_EQ(file.InitCheck(), B_IS_A_DIRECTORY);
}

TEST_F(RefResolution, ADirectoryReadByPathIsNoFile)
{
	std::string song = File(0, "mixed/a-song"), folder = fHome.MakeDir("vol0/mixed/b-folder");
	Tag(song, "Rock");
	Tag(folder, "Rock");
	BQuery query;
	Start(&query);
	entry_ref ref;
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "a-song");
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "b-folder");
	BFile file(&ref, B_READ_ONLY);
	EXPECT_EQ(file.InitCheck(), B_IS_A_DIRECTORY);
	BNode node(&ref);
	EXPECT_EQ(Genre(node), "Rock");
}

TEST_F(RefResolution, AConfirmedRefIsTakenAsThereOnlyAsTheQueryConfirmedIt)
{
	std::string other = fHome.MakeDir("vol0/other");
	struct stat otherStat;
	ASSERT_EQ(stat(other.c_str(), &otherStat), 0);
	struct Case {
		const char* name;
		std::function<void(entry_ref*, const std::string& path)> change;
		status_t init;
		bool exists;
	} cases[] = {
		{"a-kept", [](entry_ref*, const std::string&) {}, B_OK, true},
		// Within the short window a removal behind the kit goes unseen, as the hit's did.
		{"b-removed-behind", [](entry_ref*, const std::string& p) { unlink(p.c_str()); }, B_OK,
			true},
		{"c-renamed-by-kit",
			[](entry_ref*, const std::string& p) {
				ASSERT_EQ(BEntry(p.c_str()).Rename("c-moved"), B_OK);
			},
			B_OK, false},
		// Changed by its holder, the ref names a leaf nobody confirmed.
		{"d-set-name", [](entry_ref* r, const std::string&) { r->set_name("d-missing"); }, B_OK,
			false},
		{"e-name-edited", [](entry_ref* r, const std::string&) { r->name[0] = 'x'; }, B_OK, false},
		{"f-other-directory",
			[&](entry_ref* r, const std::string&) {
				r->directory = otherStat.st_ino;
				r->bekit_set_directory_path(other.c_str());
			},
			B_OK, false},
		{"g-directory-inode",
			[&](entry_ref* r, const std::string&) { r->directory = otherStat.st_ino; },
			B_ENTRY_NOT_FOUND, false},
		{"h-directory-path-set",
			[](entry_ref* r, const std::string& p) {
				unlink(p.c_str());
				std::string dir = r->bekit_directory_path();
				r->bekit_set_directory_path(dir.c_str());
			},
			B_OK, false},
	};
	std::vector<std::string> paths;
	for (const Case& c : cases) {
		paths.push_back(File(0, std::string("lib/") + c.name));
		Tag(paths.back(), "Rock");
	}
	BQuery query;
	Start(&query);
	entry_ref removed;
	for (size_t i = 0; i < std::size(cases); i++) {
		const Case& c = cases[i];
		entry_ref ref;
		ASSERT_EQ(query.GetNextRef(&ref), B_OK);
		ASSERT_STREQ(ref.name, c.name);
		c.change(&ref, paths[i]);
		BEntry entry(&ref, false);
		ASSERT_EQ(entry.InitCheck(), c.init) << c.name;
		EXPECT_EQ(entry.Exists(), c.exists) << c.name;
		if (c.init == B_OK) {
			EXPECT_STREQ(BPath(&entry).Path(),
				(std::string(ref.bekit_directory_path()) + "/" + ref.name).c_str())
				<< c.name;
		}
		if (i == 1)
			removed = ref;
	}
	// Past the window the removal is seen.
	usleep(useconds_t(bekit::ReadCache::kMaxAge + 50000));
	BEntry late(&removed, false);
	ASSERT_EQ(late.InitCheck(), B_OK);
	EXPECT_FALSE(late.Exists());
}

TEST_F(RefResolution, ADirectoryReplacedAfterTheQueryIsNeverTakenForItsRefs)
{
	for (const char* name : {"x/1", "x/2"})
		Tag(File(0, name), "Rock");
	std::string dir = Root(0) + "/x";
	entry_ref ref;
	{
		// A ref of the directory resolved before the next query.
		BQuery earlier;
		Start(&earlier);
		ASSERT_EQ(earlier.GetNextRef(&ref), B_OK);
		ASSERT_EQ(BEntry(&ref, false).InitCheck(), B_OK);
	}
	BQuery query;
	Start(&query);
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	ASSERT_STREQ(ref.name, "1");
	// Replaced behind the kit: the same path now leads to another directory with a file of
	// the same name.
	ASSERT_EQ(rename(dir.c_str(), (dir + "-old").c_str()), 0);
	fHome.WriteFile("vol0/x/1", "impostor");
	EXPECT_EQ(BEntry(&ref, false).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BPath(&ref).InitCheck(), B_ENTRY_NOT_FOUND);
}
