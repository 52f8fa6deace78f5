// The resource archive format, its reader inside ELF executables, and BAppFileInfo's checks.
#include <AppFileInfo.h>
#include <Resources.h>
#include <TempHome.h>

#include "ResourceArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ProcessRunner.h"

using bekit::ResourceArchive;

namespace {

// Packs a four-letter literal into its type code, so "MIMS" gives 0x4d494d53. The parameter is a
// reference to exactly five chars, four letters and the terminator, so a literal of another length
// does not compile.
constexpr type_code FourCC(const char (&code)[5])
{
	return bekit_fourcc(code[0], code[1], code[2], code[3]);
}

const std::string kProbe = std::string(IDENTITY_PROBE_DIR) + "/identity_probe_single";

// The well-formed archive that the round trip, truncation and corruption tests start from. The
// corruption cases patch it at fixed offsets, so adding, removing or reordering entries here means
// recomputing those offsets.
std::vector<uint8> SampleArchive()
{
	ResourceArchive archive;
	// 16 counts the 15 letters of the signature and its zero byte, which is stored as part of the
	// data.
	EXPECT_EQ(archive.Add(FourCC("MIMS"), 1, "BEOS:APP_SIG", "application/x-a", 16), B_OK);
	EXPECT_EQ(archive.Add(FourCC("RAWT"), -7, "empty", nullptr, 0), B_OK);
	// The length is passed separately because the data begins with a zero byte and would look
	// empty as a C string.
	EXPECT_EQ(archive.Add(FourCC("RAWT"), 300, "bytes", "\0\1\2\3", 4), B_OK);
	return archive.Flatten();
}

// Overwrites four existing bytes, lowest first: 100 at offset 8 leaves 64 00 00 00 in hex. The
// vector does not grow, so `at` + 4 must not exceed its size.
void PutLE32(std::vector<uint8>& bytes, size_t at, uint32 value)
{
	for (int i = 0; i < 4; i++)
		bytes[at + i] = uint8(value >> (8 * i));
}

}  // namespace

TEST(ResourceArchive, RoundTripKeepsEveryEntryAndByte)
{
	std::vector<uint8> bytes = SampleArchive();
	ResourceArchive archive;
	std::string error;
	ASSERT_EQ(archive.Parse(bytes.data(), bytes.size(), &error), B_OK) << error;
	ASSERT_EQ(archive.CountEntries(), 3);
	const bekit::ResourceEntry* sig = archive.Find(FourCC("MIMS"), 1);
	ASSERT_NE(sig, nullptr);
	EXPECT_EQ(sig->name, "BEOS:APP_SIG");
	EXPECT_EQ(std::string(sig->data.begin(), sig->data.end()), std::string("application/x-a", 16));
	const bekit::ResourceEntry* empty = archive.Find(FourCC("RAWT"), "empty");
	// An entry with no data is still an entry: it is found, and only its data is empty.
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty->id, -7);
	EXPECT_TRUE(empty->data.empty());
	EXPECT_EQ(archive.Find(FourCC("RAWT"), 300)->data, (std::vector<uint8>{0, 1, 2, 3}));
	EXPECT_EQ(archive.Find(FourCC("RAWT"), 1), nullptr);
	// Parsing and flattening again must give the identical bytes, so the format has one encoding
	// for this content. The strip tests rely on that when they compare flattened archives.
	EXPECT_EQ(archive.Flatten(), bytes);

	BResources resources;
	ASSERT_EQ(resources.SetTo(bytes.data(), bytes.size()), B_OK);
	size_t size = 0;
	// A resource of size zero still yields a non-null pointer, which keeps it distinct from one
	// that is absent.
	EXPECT_NE(resources.LoadResource(FourCC("RAWT"), "empty", &size), nullptr);
	EXPECT_EQ(size, 0u);
	uint8 middle[2];
	// Offset 1 and length 2 select the middle of 0 1 2 3, so the buffer receives 1 and 2.
	EXPECT_EQ(resources.ReadResource(FourCC("RAWT"), 300, middle, 1, 2), B_OK);
	EXPECT_EQ(middle[0], 1);
	EXPECT_EQ(middle[1], 2);
	// Offset 3 plus length 2 ends at 5, past the four bytes. The read is refused as a whole and
	// not shortened to the one byte left.
	EXPECT_EQ(resources.ReadResource(FourCC("RAWT"), 300, middle, 3, 2), B_BAD_VALUE);
	int32 id = 0;
	const char* name = nullptr;
	// The index counts from zero within one type: among the RAWT entries 0 is "empty" and 1 is
	// "bytes", and the MIMS entry is not counted. Index 2 below is therefore past the end.
	EXPECT_TRUE(resources.GetResourceInfo(FourCC("RAWT"), 1, &id, &name, &size));
	EXPECT_EQ(id, 300);
	EXPECT_STREQ(name, "bytes");
	EXPECT_FALSE(resources.GetResourceInfo(FourCC("RAWT"), 2, &id, &name, &size));
}

// Within one type both the id and the name must be unique, and either clash alone is enough for a
// refusal.
TEST(ResourceArchive, AddRefusesClashesAndBadNames)
{
	ResourceArchive archive;
	ASSERT_EQ(archive.Add(FourCC("ICON"), 101, "a", "x", 1), B_OK);
	EXPECT_EQ(archive.Add(FourCC("ICON"), 101, "b", "x", 1), B_NAME_IN_USE);
	EXPECT_EQ(archive.Add(FourCC("ICON"), 102, "a", "x", 1), B_NAME_IN_USE);
	EXPECT_EQ(archive.Add(FourCC("MICN"), 101, "a", "x", 1), B_OK);  // another type may reuse both
	EXPECT_EQ(archive.Add(FourCC("RAWT"), 1, "", "x", 1), B_BAD_VALUE);
	EXPECT_EQ(archive.Add(FourCC("RAWT"), 1, std::string(256, 'n'), "x", 1), B_BAD_VALUE);
	// The explicit length 3 keeps the inner zero byte in the string; built from the bare literal
	// it would be just "a", a valid name.
	EXPECT_EQ(archive.Add(FourCC("RAWT"), 1, std::string("a\0b", 3), "x", 1), B_BAD_VALUE);
}

TEST(ResourceArchive, EveryTruncationIsRefusedWithAReason)
{
	std::vector<uint8> bytes = SampleArchive();
	// Tries each proper prefix, from no bytes at all to one byte short. A refused parse must give
	// a reason and leave no entries behind, even when the cut comes after complete table records.
	for (size_t length = 0; length < bytes.size(); length++) {
		ResourceArchive archive;
		std::string error;
		EXPECT_EQ(archive.Parse(bytes.data(), length, &error), B_BAD_DATA) << length;
		EXPECT_FALSE(error.empty());
		EXPECT_EQ(archive.CountEntries(), 0);
	}
}

TEST(ResourceArchive, CorruptedFieldsAreRefused)
{
	// The sample: header 16, table 3 * 24 from 16, then names and data from 88.
	struct Case {
		const char* what;
		// Damages one thing in a fresh sample. In the header the entry count is at 8 and the total
		// size at 12; within a 24-byte record the id is at +4, name offset and length at +8 and
		// +12, data offset and size at +16 and +20. The wrapping cases need range checks that do
		// not overflow: in 32 bits, offset 88 plus size 0xfffffff0 comes to 72, which looks in
		// range.
		std::function<void(std::vector<uint8>&)> corrupt;
		// Part of the expected message. The status is the same for each case, so this is what
		// shows that the intended check refused the input and not another one.
		const char* reason;
	} cases[] = {
		{"bad magic", [](auto& b) { b[0] = 'X'; }, "magic"},
		{"unknown version", [](auto& b) { PutLE32(b, 4, 2); }, "version"},
		{"huge entry count", [](auto& b) { PutLE32(b, 8, 0xffffffff); }, "entries"},
		{"table past the end", [](auto& b) { PutLE32(b, 8, 100); }, "table runs past"},
		{"total larger than given", [](auto& b) { PutLE32(b, 12, uint32(b.size() + 1)); },
			"truncated"},
		{"trailing byte", [](auto& b) { b.push_back(0); }, "trailing"},
		{"name inside the table", [](auto& b) { PutLE32(b, 16 + 8, 20); }, "name lies outside"},
		{"name past the end", [](auto& b) { PutLE32(b, 16 + 8, uint32(b.size() - 2)); },
			"name lies outside"},
		{"empty name", [](auto& b) { PutLE32(b, 16 + 12, 0); }, "name length"},
		{"overlong name", [](auto& b) { PutLE32(b, 16 + 12, 256); }, "name length"},
		{"data size wraps around", [](auto& b) { PutLE32(b, 16 + 20, 0xfffffff0); },
			"data lies outside"},
		{"data offset wraps around", [](auto& b) { PutLE32(b, 16 + 16, 0xffffffff); },
			"data lies outside"},
		{"zero byte in a name", [](auto& b) { b[88] = 0; }, "zero byte"},
		{"repeated type and id", [](auto& b) { PutLE32(b, 16 + 2 * 24 + 4, uint32(-7)); },
			"duplicates"},
	};
	for (const Case& c : cases) {
		std::vector<uint8> bytes = SampleArchive();
		c.corrupt(bytes);
		ResourceArchive archive;
		std::string error;
		EXPECT_EQ(archive.Parse(bytes.data(), bytes.size(), &error), B_BAD_DATA) << c.what;
		EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
		EXPECT_EQ(archive.CountEntries(), 0) << c.what;
	}
}

TEST(ResourceArchive, ExecutablesCarryThemThroughStrip)
{
	TempHome home;
	BResources resources(kProbe.c_str());
	ASSERT_EQ(resources.InitCheck(), B_OK) << resources.ErrorText();
	size_t size = 0;
	const void* signature = resources.LoadResource(FourCC("MIMS"), 1, &size);
	ASSERT_NE(signature, nullptr);
	// 30 is the 29 letters of the signature plus its zero byte.
	EXPECT_EQ(std::string(static_cast<const char*>(signature), size),
		std::string("application/x-vnd.bekit-probe", 30));

	// Strip writes to a new file, so the probe stays as built and both copies can be compared.
	std::string stripped = home.Root() + "/stripped";
	ASSERT_EQ(RunToEnd({"/usr/bin/strip", "-o", stripped, kProbe}, nullptr, nullptr), 0);
	BResources again(stripped.c_str());
	ASSERT_EQ(again.InitCheck(), B_OK) << again.ErrorText();
	EXPECT_EQ(again.Archive().Flatten(), resources.Archive().Flatten());

	// An executable without resources, a file that is no executable, a cut-off executable.
	BResources none("/proc/self/exe");
	// A readable ELF file without resources gets its own status, distinct from a damaged file
	// (B_BAD_DATA) and an absent one (B_ENTRY_NOT_FOUND).
	EXPECT_EQ(none.InitCheck(), B_NAME_NOT_FOUND);
	EXPECT_NE(std::string(none.ErrorText()).find("carries no resources"), std::string::npos);
	BResources text(
		home.WriteFile("text", "just some text, long enough to hold an ELF header").c_str());
	EXPECT_EQ(text.InitCheck(), B_BAD_DATA);
	EXPECT_NE(std::string(text.ErrorText()).find("not an ELF file"), std::string::npos);
	// The first 4096 bytes still hold the ELF header, so the file passes as ELF at first and has
	// to be refused for what is cut off later.
	std::string head = ReadWholeFile(kProbe).substr(0, 4096);
	BResources cut(home.WriteFile("cut", head).c_str());
	EXPECT_EQ(cut.InitCheck(), B_BAD_DATA) << cut.ErrorText();
	EXPECT_NE(std::string(cut.ErrorText()).find(home.Root() + "/cut"), std::string::npos);
	BResources missing((home.Root() + "/absent").c_str());
	EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
}

// Each case wraps one bad resource in a valid archive. SetTo therefore succeeds, and the fault
// appears only when the matching getter reads the resource.
TEST(AppFileInfo, MalformedIdentityResourcesAreBadData)
{
	struct Case {
		const char* what;
		type_code type;
		int32 id;
		const char* name;
		std::string data;
		std::function<status_t(const BAppFileInfo&)> read;
	} cases[] = {
		{"signature without its zero byte", FourCC("MIMS"), 1, "BEOS:APP_SIG", "application/x-a",
			[](const BAppFileInfo& i) {
				// The data is the 15 letters alone, since a std::string made from a literal leaves
				// out the terminator.
				char s[B_MIME_TYPE_LENGTH];
				return i.GetSignature(s);
			}},
		{"signature with an inner zero byte", FourCC("MIMS"), 1, "BEOS:APP_SIG",
			std::string("app\0x\0", 6),
			[](const BAppFileInfo& i) {
				// The six bytes do end in zero, so only the zero after "app" can cause the
				// refusal.
				char s[B_MIME_TYPE_LENGTH];
				return i.GetSignature(s);
			}},
		{"signature of another type", FourCC("CSTR"), 1, "BEOS:APP_SIG",
			std::string("application/x-a\0", 16),
			[](const BAppFileInfo& i) {
				// The bytes are a valid signature, but under CSTR instead of MIMS. That counts as
				// bad data, not as a missing signature.
				char s[B_MIME_TYPE_LENGTH];
				return i.GetSignature(s);
			}},
		{"signature longer than a MIME type", FourCC("MIMS"), 1, "BEOS:APP_SIG",
			std::string(300, 'a') + '\0',
			[](const BAppFileInfo& i) {
				// 300 letters with a proper terminator: the length alone is at fault, and copying
				// them would overrun `s`.
				char s[B_MIME_TYPE_LENGTH];
				return i.GetSignature(s);
			}},
		{"flags of three bytes", FourCC("APPF"), 1, "BEOS:APP_FLAGS", std::string(3, '\0'),
			[](const BAppFileInfo& i) {
				uint32 f;
				return i.GetAppFlags(&f);
			}},
		{"one version record short a byte", FourCC("APPV"), 1, "BEOS:APP_VERSION",
			std::string(679, '\0'),
			[](const BAppFileInfo& i) {
				// A full resource is two records of 340 bytes, 680 in all; 679 leaves the second
				// one incomplete.
				version_info v;
				return i.GetVersionInfo(&v, B_APP_VERSION_KIND);
			}},
		{"large icon of 1000 bytes", FourCC("ICON"), 101, "BEOS:L:STD_ICON",
			std::string(1000, '\0'),
			[](const BAppFileInfo& i) {
				// A large icon is 32 by 32 pixels of one byte, 1024 bytes, so 1000 is too few.
				uint8 p[1024];
				return i.GetIcon(p, B_LARGE_ICON);
			}},
	};
	for (const Case& c : cases) {
		ResourceArchive archive;
		ASSERT_EQ(archive.Add(c.type, c.id, c.name, c.data.data(), c.data.size()), B_OK);
		std::vector<uint8> bytes = archive.Flatten();
		BAppFileInfo info;
		ASSERT_EQ(info.SetTo(bytes.data(), bytes.size()), B_OK);
		EXPECT_EQ(c.read(info), B_BAD_DATA) << c.what;
	}

	// An archive with no entries is valid. Absent resources then report B_ENTRY_NOT_FOUND, which
	// callers can tell from the B_BAD_DATA of malformed ones.
	std::vector<uint8> empty = ResourceArchive().Flatten();
	BAppFileInfo info;
	ASSERT_EQ(info.SetTo(empty.data(), empty.size()), B_OK);
	char signature[B_MIME_TYPE_LENGTH];
	uint32 flags;
	EXPECT_EQ(info.GetSignature(signature), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(info.GetAppFlags(&flags), B_ENTRY_NOT_FOUND);
}
