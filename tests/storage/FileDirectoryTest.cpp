// Files, directories and entries: open modes, positions, containment, creation, refs.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <Path.h>
#include <TempHome.h>

// Runs the file, directory and entry classes against real files under a temporary home, then reads
// the results back through the host's own calls or a second object. Each test makes its own home,
// and the table-driven ones name the failing case in their messages. A BFile is unset before its
// content is read back by path, so those checks see what reached the file and not what an open
// object reports.
TEST(File, OpenModes)
{
	struct Case {
		const char* what;
		bool exists;
		uint32 mode;
		status_t status;
		std::string after;  // content after writing "new" (when open)
	} cases[] = {
		{"read only", true, B_READ_ONLY, B_OK, "old"},
		{"read only, missing", false, B_READ_ONLY, B_ENTRY_NOT_FOUND, ""},
		{"create and erase (0x601), missing", false, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE,
			B_OK, "new"},
		{"create and erase (0x601), existing", true, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE,
			B_OK, "new"},
		{"fail if exists", true, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS,
			"old"},
		{"fail if exists, missing", false, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK,
			"new"},
		{"open at end", true, B_WRITE_ONLY | B_OPEN_AT_END, B_OK, "oldnew"},
		{"read write keeps the rest", true, B_READ_WRITE, B_OK, "new"},
		{"write only, no create, missing", false, B_WRITE_ONLY, B_ENTRY_NOT_FOUND, ""},
	};
	for (const Case& c : cases) {
		TempHome home;
		std::string path = home.Home() + "/f";
		// A missing file is left out, so reading it back later gives the empty string the table
		// expects for opens that fail.
		if (c.exists)
			home.WriteFile("home/f", "old");
		BFile file(path.c_str(), c.mode);
		EXPECT_EQ(file.InitCheck(), c.status) << c.what;
		// A refused open skips the write, so the content check also shows that the refusal changed
		// nothing: B_FAIL_IF_EXISTS must leave "old" in place.
		if (file.InitCheck() == B_OK) {
			ssize_t wrote = file.Write("new", 3);
			if (file.IsWritable())
				EXPECT_EQ(wrote, 3) << c.what;
			else
				EXPECT_EQ(wrote, B_NOT_ALLOWED) << c.what;
			file.Unset();
		}
		EXPECT_EQ(ReadWholeFile(path), c.after) << c.what;
	}
}

// One file is carried through the whole test, so each expected offset depends on the calls before
// it. The six bytes of "first\n" plus seven of "second\n" put the end at 13, and seeking -7 from
// there lands on 6.
TEST(File, SeekWriteReadAndSize)
{
	TempHome home;
	std::string path = home.WriteFile("home/list", "first\n");
	BFile file;
	ASSERT_EQ(file.SetTo(path.c_str(), B_READ_WRITE), B_OK);
	// Appending as the playlist writer does: to the end, then write.
	EXPECT_EQ(file.Seek(0, SEEK_END), 6);
	EXPECT_EQ(file.Write("second\n", 7), 7);
	EXPECT_EQ(file.Position(), 13);
	off_t size;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 13);
	EXPECT_EQ(file.Seek(-7, SEEK_END), 6);
	char buffer[16] = {};
	// Asks for 16 bytes but only 7 remain, so the short count is the right answer. The zeroed
	// buffer ends the string for the comparison, and the position is 13 again, which makes the
	// next seek of -3 give 10.
	EXPECT_EQ(file.Read(buffer, sizeof buffer), 7);
	EXPECT_STREQ(buffer, "second\n");
	EXPECT_EQ(file.Seek(-3, SEEK_CUR), 10);
	EXPECT_EQ(file.Seek(1, SEEK_SET), 1);
	EXPECT_EQ(file.ReadAt(0, buffer, 5), 5);
	// Only five bytes were replaced and "d\n" from the earlier read still follows them, so the
	// length is given explicitly.
	EXPECT_EQ(std::string(buffer, 5), "first");
	// An unknown seek mode and a target before the start are both refused as bad values.
	EXPECT_EQ(file.Seek(0, 99), B_BAD_VALUE);
	EXPECT_EQ(file.Seek(-100, SEEK_SET), B_BAD_VALUE);

	// Setting the file again closes what it held.
	ASSERT_EQ(file.SetTo(path.c_str(), B_READ_ONLY), B_OK);
	EXPECT_EQ(file.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(BFile(home.Home().c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
}

namespace {

// The status flags of the one descriptor of this process open on `path` (-1: none).
long DescriptorFlags(const std::string& path)
{
	long found = -1;
	for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
		std::error_code error;
		// With the error code overload, a link that can't be read yields an empty path, which
		// matches nothing, instead of throwing.
		if (std::filesystem::read_symlink(fd.path(), error) != path)
			continue;
		std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
		// Reads word by word: the values of other fields pass through as keys too, until "flags:"
		// turns up and the next word is its value, which the kernel prints in octal.
		for (std::string key; info >> key;) {
			if (key == "flags:") {
				std::string octal;
				info >> octal;
				found = std::stol(octal, nullptr, 8);
				break;
			}
		}
	}
	return found;
}

}  // namespace

// Checks each of the four data calls on a fresh BFile. The file stays ten bytes long because the
// writes only overwrite, so no case depends on another.
TEST(File, DataIsReadAndWrittenThroughABlockingDescriptor)
{
	TempHome home;
	std::string path = home.WriteFile("home/data", "0123456789");
	struct Case {
		const char* name;
		uint32 mode;
		std::function<ssize_t(BFile&)> io;
	} cases[] = {
		{"Read", B_READ_ONLY,
			[](BFile& f) {
				char b[4];
				return f.Read(b, sizeof b);
			}},
		{"ReadAt", B_READ_ONLY,
			[](BFile& f) {
				char b[4];
				return f.ReadAt(2, b, sizeof b);
			}},
		{"Write", B_WRITE_ONLY, [](BFile& f) { return f.Write("ab", 2); }},
		{"WriteAt", B_READ_WRITE, [](BFile& f) { return f.WriteAt(4, "cd", 2); }},
	};
	for (const Case& c : cases) {
		BFile file(path.c_str(), c.mode);
		ASSERT_EQ(file.InitCheck(), B_OK) << c.name;
		EXPECT_GT(c.io(file), 0) << c.name;
		// Looked up after the transfer and while `file` is still open: before it the flags could
		// be those of a descriptor not yet used for data, and after it there would be none to
		// find.
		long flags = DescriptorFlags(path);
		ASSERT_GE(flags, 0) << c.name;
		EXPECT_EQ(flags & O_NONBLOCK, 0) << c.name;
	}
}

TEST(Directory, ContainsByFlavor)
{
	TempHome home;
	home.WriteFile("home/d/file");
	home.MakeDir("home/d/sub");
	// The link points to an existing regular file. That is what makes the B_FILE_NODE case below
	// telling: following the link would answer true, so the link itself has to be judged.
	ASSERT_EQ(symlink("file", (home.Home() + "/d/link").c_str()), 0);
	BDirectory dir((home.Home() + "/d").c_str());
	ASSERT_EQ(dir.InitCheck(), B_OK);
	struct Case {
		const char* name;
		int32 flavors;
		bool contained;
	} cases[] = {
		{"file", B_ANY_NODE, true},
		{"file", B_FILE_NODE, true},
		{"file", B_DIRECTORY_NODE, false},
		{"sub", B_DIRECTORY_NODE, true},
		{"sub", B_FILE_NODE, false},
		{"link", B_SYMLINK_NODE, true},
		{"link", B_FILE_NODE, false},
		{"missing", B_ANY_NODE, false},
		{"sub/../file", B_ANY_NODE, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(dir.Contains(c.name, c.flavors), c.contained) << c.name << " " << c.flavors;
	// A directory that was never set contains nothing, rather than looking the name up somewhere
	// else.
	EXPECT_FALSE(BDirectory().Contains("file"));
	EXPECT_EQ(BDirectory((home.Home() + "/d/file").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory((home.Home() + "/nowhere").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(Directory, CreateFileFindAndList)
{
	TempHome home;
	// The home has to exist before this line, since the /boot path is mapped into it; the path
	// check on the found entry below proves where it leads.
	BDirectory dir("/boot/home/config/settings");
	ASSERT_EQ(dir.InitCheck(), B_OK);

	BFile file;
	ASSERT_EQ(dir.CreateFile("Orvanta.Velorin.Query", &file, false), B_OK);
	EXPECT_TRUE(file.IsWritable());
	ASSERT_EQ(file.Write("old data", 8), 8);
	file.Unset();
	std::string path = home.Config() + "/Orvanta.Velorin.Query";

	// Not failing when it exists: opened again, empty.
	ASSERT_EQ(dir.CreateFile("Orvanta.Velorin.Query", &file, false), B_OK);
	// Starts at -1 so that a GetSize that fails and leaves it alone can't pass for an empty file.
	off_t size = -1;
	file.GetSize(&size);
	EXPECT_EQ(size, 0);
	ASSERT_EQ(file.Write("kept", 4), 4);
	file.Unset();
	// The content check that follows shows the refused creation did not empty the file first.
	EXPECT_EQ(dir.CreateFile("Orvanta.Velorin.Query", &file, true), B_FILE_EXISTS);
	EXPECT_EQ(ReadWholeFile(path), "kept");

	BEntry entry;
	ASSERT_EQ(dir.FindEntry("Orvanta.Velorin.Query", &entry), B_OK);
	EXPECT_STREQ(entry.bekit_Path(), path.c_str());
	EXPECT_EQ(dir.FindEntry("absent", &entry), B_ENTRY_NOT_FOUND);

	// Made after `dir` was opened, so the listing has to pick up later additions once it is
	// rewound.
	home.WriteFile("home/.config/second");
	std::set<std::string> names;
	dir.Rewind();
	while (dir.GetNextEntry(&entry) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		entry.GetName(name);
		names.insert(name);
	}
	EXPECT_EQ(names.count("Orvanta.Velorin.Query"), 1u);
	EXPECT_EQ(names.count("second"), 1u);
	EXPECT_EQ(names.count("."), 0u);
	// The iteration stands at its end here, yet the count must still cover the whole directory.
	EXPECT_EQ(dir.CountEntries(), int32(names.size()));
}

TEST(Entry, RefsResolveOnlyToTheDirectoryTheyWereMadeFor)
{
	TempHome home;
	std::string path = home.WriteFile("home/music/song.ogg", "x");
	BEntry entry(path.c_str());
	ASSERT_EQ(entry.InitCheck(), B_OK);
	EXPECT_TRUE(entry.Exists());
	entry_ref ref;
	ASSERT_EQ(entry.GetRef(&ref), B_OK);
	EXPECT_STREQ(ref.name, "song.ogg");
	struct stat st;
	ASSERT_EQ(stat((home.Home() + "/music").c_str(), &st), 0);
	// The ref holds the inode of the containing directory, not of the file; the last part of this
	// test relies on that.
	EXPECT_EQ(ref.directory, st.st_ino);

	BEntry back(&ref);
	ASSERT_EQ(back.InitCheck(), B_OK);
	BPath resolved(&ref);
	EXPECT_STREQ(resolved.Path(), path.c_str());
	BFile file(&ref, B_READ_ONLY);
	EXPECT_EQ(file.InitCheck(), B_OK);
	entry_ref copy = ref;
	EXPECT_TRUE(copy == ref);

	// An entry may name nothing yet, as long as its directory exists.
	BEntry absent((home.Home() + "/music/new.ogg").c_str());
	EXPECT_EQ(absent.InitCheck(), B_OK);
	EXPECT_FALSE(absent.Exists());
	// Here the directory itself is missing, so unlike new.ogg above the entry can't be set at all.
	EXPECT_EQ(BEntry((home.Home() + "/nowhere/x").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);

	// Once the directory is another one, the ref no longer resolves.
	std::filesystem::rename(home.Home() + "/music", home.Home() + "/old-music");
	// The old directory is renamed, not removed, so its inode stays taken and the new "music" must
	// get a different one. The same path and leaf exist again, so a lookup by path alone would
	// wrongly find the impostor.
	home.WriteFile("home/music/song.ogg", "impostor");
	EXPECT_EQ(BEntry(&ref).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BFile(&ref, B_READ_ONLY).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(Entry, RenameAndRemove)
{
	TempHome home;
	std::string path = home.WriteFile("home/a", "x");
	home.WriteFile("home/b", "y");
	BEntry entry(path.c_str());
	// The refused rename must leave the entry on "a", since the next rename starts from there.
	EXPECT_EQ(entry.Rename("b"), B_FILE_EXISTS);
	ASSERT_EQ(entry.Rename("c"), B_OK);
	EXPECT_STREQ(entry.bekit_Path(), (home.Home() + "/c").c_str());
	EXPECT_EQ(ReadWholeFile(home.Home() + "/c"), "x");
	// With the second argument true the existing "b" is replaced: its content turns from "y" to
	// "x".
	ASSERT_EQ(entry.Rename("b", true), B_OK);
	EXPECT_EQ(ReadWholeFile(home.Home() + "/b"), "x");
	// The entry followed both renames, so this removes "b", not the "a" it was made with.
	ASSERT_EQ(entry.Remove(), B_OK);
	EXPECT_FALSE(entry.Exists());
	EXPECT_FALSE(std::filesystem::exists(home.Home() + "/b"));
	home.WriteFile("home/full/x");
	EXPECT_EQ(BEntry((home.Home() + "/full").c_str()).Remove(), B_DIRECTORY_NOT_EMPTY);
}
