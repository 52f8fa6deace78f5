// The resource compiler on real definition files, Velorin's own resources, and the dumper.
#include <AppFileInfo.h>
#include <Message.h>
#include <TempHome.h>

#include "IconColorMap.h"
#include "ResourceArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "ProcessRunner.h"

using bekit::ResourceArchive;

namespace {

const std::string kBin = BEKIT_BIN_DIR;
const std::string kSource = BEKIT_SOURCE_DIR;

// Takes exactly four letters plus the terminator; other literal lengths do not compile.
constexpr type_code FourCC(const char (&code)[5])
{
	return bekit_fourcc(code[0], code[1], code[2], code[3]);
}

// Compiles `definition` (written to DIR/def.rdef) into DIR/out.rsrc; rc's exit status.
int Compile(const TempHome& home, const std::string& definition, std::string* errors = nullptr)
{
	// The definition sits one level below the home directory, so a file placed directly in the
	// home lies outside the definition's directory. The "../i.icon" case below depends on this.
	std::string source = home.WriteFile("def/def.rdef", definition);
	return RunToEnd({kBin + "/rc", "-o", home.Root() + "/out.rsrc", source}, nullptr, errors);
}

// The four bytes of `v`, lowest first, zeros included: 5 becomes 05 00 00 00. These are the
// expected bytes for 32-bit fields in compiled resources.
std::string LE32(uint32 v)
{
	return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Accepts the null that Find returns for an absent entry and gives a marker text instead, so a
// comparison fails with a readable message and nothing is dereferenced.
std::string Bytes(const bekit::ResourceEntry* entry)
{
	return entry == nullptr ? "(missing)" : std::string(entry->data.begin(), entry->data.end());
}

}  // namespace

TEST(ResourceCompiler, VelorinResourcesAreExactlyTheIdentityTable)
{
	TempHome home;
	std::string archivePath = home.Root() + "/velorin.rsrc";
	std::string errors;
	ASSERT_EQ(RunToEnd({kBin + "/rc", "-o", archivePath, kSource + "/app/Velorin.rdef"}, nullptr,
				  &errors),
		0)
		<< errors;
	ResourceArchive archive;
	std::string error;
	ASSERT_EQ(archive.ReadFile(archivePath.c_str(), &error), B_OK) << error;
	// Together with the seven rows below, the count rules out extra resources as well as missing
	// ones.
	ASSERT_EQ(archive.CountEntries(), 7);

	// The types are written as numbers, which checks them independently of FourCC; 0x4d494d53 is
	// 'MIMS'.
	struct Row {
		const char* name;
		type_code type;
		int32 id;
	} rows[] = {
		{"BEOS:APP_SIG", 0x4d494d53, 1},
		{"BEOS:TYPE", 0x4d494d53, 2},
		{"BEOS:APP_FLAGS", 0x41505046, 1},
		{"BEOS:APP_VERSION", 0x41505056, 1},
		{"BEOS:FILE_TYPES", 0x4d534747, 1},
		{"BEOS:L:STD_ICON", 0x49434f4e, 101},
		{"BEOS:M:STD_ICON", 0x4d49434e, 101},
	};
	for (const Row& row : rows) {
		const bekit::ResourceEntry* entry = archive.Find(row.type, row.id);
		ASSERT_NE(entry, nullptr) << row.name;
		EXPECT_EQ(entry->name, row.name);
	}
	// The lengths 30 and 35 include the zero byte that ends each stored string.
	EXPECT_EQ(Bytes(archive.Find(FourCC("MIMS"), 1)),
		std::string("application/x-Orvanta.Velorin\0", 30));
	EXPECT_EQ(Bytes(archive.Find(FourCC("MIMS"), 2)),
		std::string("application/x-vnd.Be-elfexecutable\0", 35));
	EXPECT_EQ(Bytes(archive.Find(FourCC("APPF"), 1)), LE32(0));

	// Version: major, middle, minor, variety, internal, short_info[64], long_info[256]; twice.
	std::string version = Bytes(archive.Find(FourCC("APPV"), 1));
	// Two records of 5 * 4 + 64 + 256 = 340 bytes. This has to be an ASSERT, because the substr
	// calls below throw if the start lies beyond the end.
	ASSERT_EQ(version.size(), 680u);
	EXPECT_EQ(version.substr(0, 20), LE32(1) + LE32(0) + LE32(0) + LE32(5) + LE32(0));
	EXPECT_EQ(version.substr(20, 64), std::string("Velorin") + std::string(57, '\0'));
	// The long text starts after the five numbers and the short text, at 20 + 64 = 84.
	std::string credits = version.substr(84, 256);
	// The search is bounded because the field might lack a terminator. A result below 256 proves
	// there is one, and the check after it proves that the rest of the field is zero padding.
	size_t creditsLength = strnlen(credits.data(), credits.size());
	EXPECT_GT(creditsLength, 0u);
	EXPECT_LT(creditsLength, 256u);
	EXPECT_EQ(credits.find_first_not_of('\0', creditsLength), std::string::npos);
	// The second record, for the system version, is present but entirely zero.
	EXPECT_EQ(version.substr(340), std::string(340, '\0'));

	// The file types resource must equal a flattened message with `what` 0 and no fields, so the
	// expected bytes come from BMessage itself.
	BMessage empty(0);
	std::string flat(size_t(empty.FlattenedSize()), '\0');
	ASSERT_EQ(empty.Flatten(flat.data(), ssize_t(flat.size())), B_OK);
	EXPECT_EQ(Bytes(archive.Find(FourCC("MSGG"), 1)), flat);

	// Icons: one byte per pixel, drawn (not blank, not all one colour) with transparent edges.
	for (auto [type, side] : {std::pair{FourCC("ICON"), 32}, std::pair{FourCC("MICN"), 16}}) {
		std::string icon = Bytes(archive.Find(type, 101));
		ASSERT_EQ(icon.size(), size_t(side * side));
		// The first byte is the top left pixel, which has to be transparent.
		EXPECT_EQ(uint8(icon[0]), bekit::kIconTransparent);
		EXPECT_GT(icon.find_first_not_of(icon[0]), 0u);
		// Finding no other value would mean that the whole icon is as transparent as its corner.
		EXPECT_NE(icon.find_first_not_of(icon[0]), std::string::npos);
	}

	// The same through the reading API.
	BAppFileInfo info(archivePath.c_str());
	char signature[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(info.GetSignature(signature), B_OK);
	EXPECT_STREQ(signature, "application/x-Orvanta.Velorin");
	// Starts away from the stored 0, so that a call which succeeds without writing the flags does
	// not go unnoticed.
	uint32 flags = 99;
	ASSERT_EQ(info.GetAppFlags(&flags), B_OK);
	EXPECT_EQ(flags & B_LAUNCH_MASK, uint32(B_SINGLE_LAUNCH));
	version_info app, system;
	ASSERT_EQ(info.GetVersionInfo(&app, B_APP_VERSION_KIND), B_OK);
	ASSERT_EQ(info.GetVersionInfo(&system, B_SYSTEM_VERSION_KIND), B_OK);
	// Folds the three parts into one number: 1.0.0 gives 100.
	EXPECT_EQ(app.major * 100 + app.middle * 10 + app.minor, 100u);
	EXPECT_EQ(app.variety, uint32(B_APPV_FINAL));
	EXPECT_STREQ(app.short_info, "Velorin");
	EXPECT_EQ(system.major + system.variety, 0u);
	EXPECT_STREQ(system.long_info, "");
	// Starts with a `what` of its own, so the 0 checked below shows that GetSupportedTypes
	// replaced the message's contents.
	BMessage types(bekit_fourcc('x', 'x', 'x', 'x'));
	ASSERT_EQ(info.GetSupportedTypes(&types), B_OK);
	EXPECT_EQ(types.what, 0u);
	EXPECT_TRUE(types.IsEmpty());
}

TEST(ResourceCompiler, ProgramCarriesItsCompiledResourcesThroughStrip)
{
	std::string program = kBin + "/velorin";
	// The program may be absent from a build, in which case there is nothing to compare and the
	// test is skipped, not failed.
	if (access(program.c_str(), X_OK) != 0)
		GTEST_SKIP() << "velorin is not built";
	TempHome home;
	std::string archivePath = home.Root() + "/velorin.rsrc";
	// Compiles the definition afresh, so a program that still carries resources from an older
	// definition fails the comparison.
	ASSERT_EQ(RunToEnd({kBin + "/rc", "-o", archivePath, kSource + "/app/Velorin.rdef"}, nullptr,
				  nullptr),
		0);
	ResourceArchive archive;
	std::string error;
	ASSERT_EQ(archive.ReadFile(archivePath.c_str(), &error), B_OK) << error;
	std::string stripped = home.Root() + "/velorin-stripped";
	ASSERT_EQ(RunToEnd({"/usr/bin/strip", "-o", stripped, program}, nullptr, nullptr), 0);
	for (const std::string& path : {program, stripped}) {
		ResourceArchive carried;
		// ReadFile takes an executable here and a bare archive above, so both sides of the
		// comparison come through the same call.
		ASSERT_EQ(carried.ReadFile(path.c_str(), &error), B_OK) << error;
		EXPECT_EQ(carried.Flatten(), archive.Flatten()) << path;
	}
}

TEST(ResourceCompiler, ItemsBecomeTheirBytes)
{
	TempHome home;
	home.WriteFile("def/blob.bin", std::string("\x01\x02\x03", 3));
	// Comment and blank lines do not count as rows. The two rows are r. and .r with r = 180 (b4 in
	// hex) and . = 255 (ff), which gives the four bytes b4 ff ff b4 checked below.
	home.WriteFile("def/icons/tiny.icon",
		"# two colours\n"
		"colour . 255\n"
		"colour r 180\n"
		"\n"
		"r.\n"
		".r\n");
	std::string errors;
	ASSERT_EQ(
		Compile(home,
			"resource 'RAWT' -5 \"ints\" int8 -1 uint8 255 int16 -2 uint16 0xbeef int32 "
			"-2147483648\n"
			"  uint32 0xffffffff int64 -1 uint64 18446744073709551615\n"
			"resource 0x41424344 7 \"strings\" string \"a\\tb\\\"\\x41\" text \"z\" hex \"de ad\"\n"
			"resource 'RAWT' 8 \"blob\" file \"blob.bin\"   # trailing comment\n"
			"resource 'ICON' 9 \"icon\" icon 2 \"icons/tiny.icon\"\n"
			"resource 'MSGG' 10 \"msg\" message 'abou'\n",
			&errors),
		0)
		<< errors;
	ResourceArchive archive;
	ASSERT_EQ(archive.ReadFile((home.Root() + "/out.rsrc").c_str()), B_OK);
	// Items follow one another in little-endian order without padding: ff, ff, fe ff, ef be, 00 00
	// 00 80 and four ff make 14 bytes, then the two 64-bit values add 16 more ff.
	EXPECT_EQ(Bytes(archive.Find(FourCC("RAWT"), -5)),
		std::string("\xff\xff\xfe\xff\xef\xbe\x00\x00\x00\x80\xff\xff\xff\xff", 14)
			+ std::string(16, '\xff'));
	// `string` appends a zero byte and `text` does not: six bytes for the first, one for z and two
	// for the hex item make nine.
	EXPECT_EQ(Bytes(archive.Find(0x41424344, 7)), std::string("a\tb\"A\0z\xde\xad", 9));
	EXPECT_EQ(Bytes(archive.Find(FourCC("RAWT"), 8)), std::string("\x01\x02\x03", 3));
	EXPECT_EQ(Bytes(archive.Find(FourCC("ICON"), 9)), std::string("\xb4\xff\xff\xb4", 4));
	BMessage message;
	std::string flat = Bytes(archive.Find(FourCC("MSGG"), 10));
	// The message item is stored in flattened form, so it must be readable as a BMessage that
	// carries the given code.
	ASSERT_EQ(message.Unflatten(flat.data(), flat.size()), B_OK);
	EXPECT_EQ(message.what, bekit_fourcc('a', 'b', 'o', 'u'));
}

TEST(ResourceCompiler, FaultsNameTheLineAndLeaveNoArchive)
{
	const char* kIcon2 = "colour . 255\n..\n..\n";
	struct Case {
		// Several cases sit right at a limit: 256 for uint8, -129 for int8, and a short text of 64
		// characters, which would leave no room for the terminator in its 64-byte field.
		const char* definition;
		const char* icon;  // written as def/i.icon when given
		// Part of the error text. Where a position is given it is file:line, counted from 1, and
		// for icon faults it names the icon file and not the definition.
		const char* expect;
	} cases[] = {
		{"resource 'RAWT' 1 \"a\" bogus 1\n", nullptr, "def.rdef:1: unknown data item 'bogus'"},
		{"\nresource 'RAW' 1 \"a\" int8 1\n", nullptr,
			"def.rdef:2: a type code has four characters"},
		{"resource 'RAWT' 1 \"a\" int8 1\nresource 'RAWT' 1 \"b\" int8 1\n", nullptr,
			"def.rdef:2: resource \"b\" repeats"},
		{"resource 'RAWT' 1 \"a\" string \"open\n", nullptr,
			"def.rdef:1: line break inside quotes"},
		{"resource 'RAWT' 1 \"a\" uint8 256\n", nullptr, "256 does not fit uint8"},
		{"resource 'RAWT' 1 \"a\" int8 -129\n", nullptr, "-129 does not fit int8"},
		{"resource 'RAWT' 1 \"a\"\n", nullptr, "resource \"a\" has no data"},
		{"resource 'APPV' 1 \"v\" version { 1 0 0 5 0 "
		 "\"0123456789012345678901234567890123456789012345678901234567890123\" \"\" }\n",
			nullptr, "short info longer than 63 bytes"},
		{"resource 'APPV' 1 \"v\" version { 1 0 0 5 \"x\" \"\" }\n", nullptr,
			"five unsigned 32-bit numbers"},
		{"resource 'ICON' 1 \"i\" icon 3 \"i.icon\"\n", kIcon2,
			"i.icon:2: row of 2 pixels, expected 3"},
		{"resource 'ICON' 1 \"i\" icon 2 \"i.icon\"\n", "colour . 255\n..\n.x\n",
			"i.icon:3: undeclared colour 'x'"},
		{"resource 'ICON' 1 \"i\" icon 2 \"i.icon\"\n", "colour . 255\n..\n", "1 rows, expected 2"},
		{"resource 'ICON' 1 \"i\" icon 2 \"i.icon\"\n", "colour . 256\n..\n..\n",
			"colour index must be 0 to 255"},
		{"resource 'ICON' 1 \"i\" icon 2 \"../i.icon\"\n", kIcon2,
			"may not leave the definition's directory"},
		{"resource 'RAWT' 1 \"f\" file \"/etc/passwd\"\n", nullptr, "must be relative"},
		{"resource 'RAWT' 1 \"f\" file \"absent\"\n", nullptr, "cannot read"},
	};
	for (const Case& c : cases) {
		// A new home for each case, so an out.rsrc found afterwards can only come from this run.
		TempHome home;
		if (c.icon != nullptr) {
			home.WriteFile("def/i.icon", c.icon);
			// The second copy makes "../i.icon" name a file that exists, so the refusal comes from
			// the path rule and not from a failed read.
			home.WriteFile("i.icon", c.icon);
		}
		std::string errors;
		// A fault in the definition ends with status 1, while the wrong command line at the end of
		// this test gives 2.
		EXPECT_EQ(Compile(home, c.definition, &errors), 1) << c.definition;
		EXPECT_NE(errors.find(c.expect), std::string::npos) << c.definition << "\n" << errors;
		EXPECT_NE(access((home.Root() + "/out.rsrc").c_str(), F_OK), 0) << c.definition;
	}
	std::string usage;
	EXPECT_EQ(RunToEnd({kBin + "/rc", "Velorin.rdef"}, nullptr, &usage), 2);
	EXPECT_NE(usage.find("usage: rc"), std::string::npos);
}

TEST(ResourceDump, ListsResourcesAndMakesIconPngs)
{
	TempHome home;
	std::string archive = home.Root() + "/velorin.rsrc";
	std::string depfile = home.Root() + "/velorin.d";
	ASSERT_EQ(
		RunToEnd({kBin + "/rc", "-o", archive, "--depfile", depfile, kSource + "/app/Velorin.rdef"},
			nullptr, nullptr),
		0);
	// The icons are named only inside the definition, so the compiler has to list them itself for
	// a build to notice when one changes.
	std::string dependencies = ReadWholeFile(depfile);
	EXPECT_NE(dependencies.find("app/icons/velorin-32.icon"), std::string::npos) << dependencies;
	EXPECT_NE(dependencies.find("app/icons/velorin-16.icon"), std::string::npos) << dependencies;

	std::string output, errors;
	ASSERT_EQ(RunToEnd({kBin + "/resdump", archive}, &output, &errors), 0) << errors;
	// The size of 30 includes the final zero byte, which the dump prints as \x00.
	EXPECT_NE(output.find("'MIMS' 0x4d494d53 id 1 name \"BEOS:APP_SIG\" size 30\n"
						  "    string \"application/x-Orvanta.Velorin\\x00\""),
		std::string::npos)
		<< output;
	EXPECT_NE(output.find("version 1.0.0 variety 5 internal 0 short \"Velorin\""),
		std::string::npos);
	EXPECT_NE(output.find("'MICN' 0x4d49434e id 101 name \"BEOS:M:STD_ICON\" size 256"),
		std::string::npos);

	std::string png = home.Root() + "/icon.png";
	ASSERT_EQ(RunToEnd({kBin + "/resdump", "--png", "ICON", "101", png, archive}, nullptr, &errors),
		0)
		<< errors;
	std::string bytes = ReadWholeFile(png);
	// 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk, enough for both substr
	// checks below.
	ASSERT_GT(bytes.size(), 33u);
	EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
	// Offset 12 skips the signature and the four-byte chunk length. After the chunk name come
	// width and height, high byte first, both 32.
	EXPECT_EQ(bytes.substr(12, 12), std::string("IHDR\0\0\0\x20\0\0\0\x20", 12));

	// The archive has no icon with id 7, so the export must fail with a message that names the
	// type and id asked for.
	EXPECT_EQ(
		RunToEnd({kBin + "/resdump", "--png", "ICON", "7", png + "2", archive}, nullptr, &errors),
		1);
	EXPECT_NE(errors.find("no square icon resource 'ICON' 7"), std::string::npos) << errors;
	EXPECT_EQ(RunToEnd({kBin + "/resdump", home.Root() + "/absent"}, nullptr, &errors), 1);
	EXPECT_NE(errors.find(home.Root() + "/absent"), std::string::npos) << errors;
}
