// Attributes keep their exact bytes and type, share the host's extended attributes, and
// fail cleanly where the file system has none.
#include <cstring>
#include <set>
#include <string>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <Errors.h>
#include <Node.h>
#include <String.h>
#include <TempHome.h>

namespace {

// Checks attributes from two sides: through BNode, and through the host's own calls on the same
// file, where the attribute "a" is the key "user.a". The type of a number stands beside it in
// "user.bekit.type.a", while a string has no such record. HostValue reports presence apart from
// the bytes, so an empty value and a missing one can be told apart. Writing and reading often go
// through different nodes, so that what one node remembers can't hide what is in the file.
std::string HostValue(const std::string& path, const std::string& key, bool* present)
{
	// A longer value would make getxattr fail and so count as absent; the values used here are far
	// shorter.
	char buffer[4096];
	ssize_t got = getxattr(path.c_str(), key.c_str(), buffer, sizeof buffer);
	*present = got >= 0;
	// Built with its length, so that NUL bytes inside the value are kept.
	return got >= 0 ? std::string(buffer, size_t(got)) : std::string();
}

// Rewinds first, so a node can be listed again from the start. The set makes the order of the
// listing irrelevant.
std::set<std::string> Names(BNode& node)
{
	std::set<std::string> names;
	char name[B_ATTR_NAME_LENGTH];
	node.RewindAttrs();
	while (node.GetNextAttrName(name) == B_OK)
		names.insert(name);
	return names;
}

}  // namespace

TEST(Attributes, RoundTripExactBytesAndTypes)
{
	TempHome home;
	std::string path = home.WriteFile("home/track.mp3", "data");
	int32 year = 1999;
	double gain = -6.5;
	struct Case {
		std::string name;
		type_code type;
		std::string bytes;
	} cases[] = {
		{"Audio:Genre", B_STRING_TYPE, std::string("Rock\0", 5)},
		{"no-nul", B_STRING_TYPE, "Rock"},
		{"empty", B_STRING_TYPE, ""},
		{"empty-with-nul", B_STRING_TYPE, std::string("\0", 1)},
		{"BEOS:TYPE", B_MIME_STRING_TYPE, std::string("audio/x-mpeg\0", 13)},
		{"binary", B_RAW_TYPE, std::string("\0\xff\x01\0\x7f", 5)},
		{"Audio:Year", B_INT32_TYPE, std::string(reinterpret_cast<char*>(&year), 4)},
		{"gain", B_DOUBLE_TYPE, std::string(reinterpret_cast<char*>(&gain), 8)},
		{"odd name: with spaces, /slashes/ and \xc3\xa9", B_STRING_TYPE, "x"},
	};
	BNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	for (const Case& c : cases)
		ASSERT_EQ(node.WriteAttr(c.name.c_str(), c.type, 0, c.bytes.data(), c.bytes.size()),
			ssize_t(c.bytes.size()))
			<< c.name;

	BNode reader(path.c_str());
	std::set<std::string> expectedNames;
	for (const Case& c : cases) {
		expectedNames.insert(c.name);
		attr_info info;
		ASSERT_EQ(reader.GetAttrInfo(c.name.c_str(), &info), B_OK) << c.name;
		EXPECT_EQ(info.type, c.type) << c.name;
		EXPECT_EQ(info.size, off_t(c.bytes.size())) << c.name;
		std::string back(c.bytes.size() + 8, '?');
		// The type given to ReadAttr is not checked.
		ssize_t got = reader.ReadAttr(c.name.c_str(), B_ANY_TYPE, 0, back.data(), back.size());
		ASSERT_EQ(got, ssize_t(c.bytes.size())) << c.name;
		EXPECT_EQ(back.substr(0, size_t(got)), c.bytes) << c.name;
		// Host tools see exactly the same bytes.
		bool present;
		EXPECT_EQ(HostValue(path, "user." + c.name, &present), c.bytes) << c.name;
		EXPECT_TRUE(present);
	}
	// Type records stay out of the listing.
	EXPECT_EQ(Names(reader), expectedNames);
}

TEST(Attributes, ReplaceRetypeRemoveAndPartialReads)
{
	TempHome home;
	std::string path = home.WriteFile("home/f");
	BNode node(path.c_str());
	int32 number = 7;
	ASSERT_EQ(node.WriteAttr("a", B_INT32_TYPE, 0, &number, 4), 4);
	bool present;
	HostValue(path, "user.bekit.type.a", &present);
	EXPECT_TRUE(present);

	// Offset 0 replaces the whole value; a string leaves no type record behind.
	ASSERT_EQ(node.WriteAttr("a", B_STRING_TYPE, 0, "xy", 2), 2);
	// Only the presence flag is of interest; the type record of the number must have gone with the
	// number.
	HostValue(path, "user.bekit.type.a", &present);
	EXPECT_FALSE(present);
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("a", &info), B_OK);
	EXPECT_EQ(info.type, B_STRING_TYPE);
	EXPECT_EQ(info.size, 2);

	// A later offset keeps the bytes before it.
	ASSERT_EQ(node.WriteAttr("a", B_STRING_TYPE, 4, "zz", 2), 2);
	// "xy" fills bytes 0 and 1, "zz" bytes 4 and 5, and the gap between them is filled with zeros:
	// 6 bytes.
	EXPECT_EQ(HostValue(path, "user.a", &present), std::string("xy\0\0zz", 6));

	char buffer[8];
	// A short buffer gets the first part of the value and its own size as the result, not an
	// error.
	EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 0, buffer, 3), 3);
	// Eight bytes are asked for but only two remain after offset 4.
	EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 4, buffer, 8), 2);
	EXPECT_EQ(std::string(buffer, 2), "zz");
	// An offset past the end reads nothing and gives 0; an error is kept for an attribute that
	// does not exist.
	EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 10, buffer, 8), 0);
	EXPECT_EQ(node.ReadAttr("missing", B_STRING_TYPE, 0, buffer, 8), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.GetAttrInfo("missing", &info), B_ENTRY_NOT_FOUND);

	ASSERT_EQ(node.RemoveAttr("a"), B_OK);
	EXPECT_EQ(node.RemoveAttr("a"), B_ENTRY_NOT_FOUND);
	// Nothing may be left in the listing, neither the value nor a trace of its earlier type.
	EXPECT_TRUE(Names(node).empty());

	BString text("Blues");
	ASSERT_EQ(node.WriteAttrString("s", &text), B_OK);
	// WriteAttrString stores the closing NUL as well, so five letters take 6 bytes.
	EXPECT_EQ(HostValue(path, "user.s", &present), std::string("Blues\0", 6));
	BString read;
	ASSERT_EQ(node.ReadAttrString("s", &read), B_OK);
	EXPECT_STREQ(read.String(), "Blues");
}

TEST(Attributes, ReadAfterInfoSeesWritesThatCameBetween)
{
	TempHome home;
	std::string path = home.WriteFile("home/f");
	// Two nodes on one file: the reader isn't told of the writer's changes and has to notice them.
	BNode reader(path.c_str()), writer(path.c_str());
	ASSERT_EQ(writer.WriteAttr("a", B_STRING_TYPE, 0, "old", 3), 3);
	ASSERT_EQ(writer.WriteAttr("b", B_STRING_TYPE, 0, "bee", 3), 3);
	char buffer[16] = {};
	attr_info info;

	// The info's value serves only a read of the same name, and only once.
	ASSERT_EQ(reader.GetAttrInfo("a", &info), B_OK);
	// The info was for "a"; handing its value to this read would give "old" in place of "bee".
	EXPECT_EQ(reader.ReadAttr("b", B_STRING_TYPE, 0, buffer, sizeof buffer), 3);
	EXPECT_EQ(std::string(buffer, 3), "bee");
	ASSERT_EQ(reader.GetAttrInfo("a", &info), B_OK);
	// The offset counts for a value kept from the info too: "old" from byte 1 is "ld".
	EXPECT_EQ(reader.ReadAttr("a", B_STRING_TYPE, 1, buffer, sizeof buffer), 2);
	EXPECT_EQ(std::string(buffer, 2), "ld");

	// A write through another node, or a removal, between info and read is seen.
	ASSERT_EQ(reader.GetAttrInfo("a", &info), B_OK);
	ASSERT_EQ(writer.WriteAttr("a", B_STRING_TYPE, 0, "newer", 5), 5);
	// The new value is longer, so a stale one would show in the count as well, 3 in place of 5.
	EXPECT_EQ(reader.ReadAttr("a", B_STRING_TYPE, 0, buffer, sizeof buffer), 5);
	EXPECT_EQ(std::string(buffer, 5), "newer");
	ASSERT_EQ(reader.GetAttrInfo("a", &info), B_OK);
	ASSERT_EQ(writer.RemoveAttr("a"), B_OK);
	EXPECT_EQ(reader.ReadAttr("a", B_STRING_TYPE, 0, buffer, sizeof buffer), B_ENTRY_NOT_FOUND);

	// A node set to another file forgets the info.
	std::string other = home.WriteFile("home/g");
	// Both files have a "b", with 3 and 4 bytes, so a value kept from the first file would be told
	// by its length.
	ASSERT_EQ(BNode(other.c_str()).WriteAttr("b", B_STRING_TYPE, 0, "gee!", 4), 4);
	ASSERT_EQ(reader.GetAttrInfo("b", &info), B_OK);
	ASSERT_EQ(reader.SetTo(other.c_str()), B_OK);
	EXPECT_EQ(reader.ReadAttr("b", B_STRING_TYPE, 0, buffer, sizeof buffer), 4);
	EXPECT_EQ(std::string(buffer, 4), "gee!");
}

TEST(Attributes, ForeignValuesReadAsStringsAndBadNamesAreRefused)
{
	TempHome home;
	std::string path = home.WriteFile("home/f");
	// Written past the kit, so there is no type record; such a value counts as a string.
	ASSERT_EQ(setxattr(path.c_str(), "user.Audio:Genre", "Jazz", 4, 0), 0);
	BNode node(path.c_str());
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("Audio:Genre", &info), B_OK);
	EXPECT_EQ(info.type, B_STRING_TYPE);
	EXPECT_EQ(info.size, 4);

	std::string longest(250, 'n');  // "user." + 250 bytes is the host's limit
	EXPECT_EQ(node.WriteAttr(longest.c_str(), B_STRING_TYPE, 0, "v", 1), 1);
	std::string tooLong(251, 'n');
	EXPECT_EQ(node.WriteAttr(tooLong.c_str(), B_STRING_TYPE, 0, "v", 1), B_NAME_TOO_LONG);
	// A typed value also needs room for its type record.
	EXPECT_EQ(node.WriteAttr(longest.c_str(), B_INT32_TYPE, 0, "abcd", 4), B_NAME_TOO_LONG);
	EXPECT_EQ(node.WriteAttr("", B_STRING_TYPE, 0, "v", 1), B_BAD_VALUE);
	// Names of this form belong to the type records: it would share a key with the record for "x".
	EXPECT_EQ(node.WriteAttr("bekit.type.x", B_STRING_TYPE, 0, "v", 1), B_BAD_VALUE);
	BNode unset;
	EXPECT_EQ(unset.WriteAttr("a", B_STRING_TYPE, 0, "v", 1), B_NO_INIT);
}

TEST(Attributes, FileSystemWithoutUserAttributes)
{
	// procfs takes no user extended attributes. The process's own comm file is one its user
	// may write, so the answer is the file system's, not a refused permission.
	BNode node("/proc/self/comm");
	ASSERT_EQ(node.InitCheck(), B_OK);
	EXPECT_EQ(node.WriteAttr("a", B_STRING_TYPE, 0, "v", 1), B_UNSUPPORTED);
	char name[B_ATTR_NAME_LENGTH];
	EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);
	char buffer[4];
	EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 0, buffer, 4), B_ENTRY_NOT_FOUND);
	attr_info info;
	EXPECT_EQ(node.GetAttrInfo("a", &info), B_ENTRY_NOT_FOUND);
}
