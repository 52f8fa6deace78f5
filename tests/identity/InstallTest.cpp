// `cmake --install` of the build tree into a temporary prefix: the programs, their desktop
// entries, the saved-query type and Velorin's icons, and the identity surviving a stripped
// install.
#include <ResourceArchive.h>
#include <TempHome.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "ProcessRunner.h"

namespace {

bool Exists(const std::string& path)
{
	return access(path.c_str(), F_OK) == 0;
}

}  // namespace

TEST(Install, PrefixHoldsProgramsEntriesTypeAndIcons)
{
	if (!Exists(std::string(BEKIT_BIN_DIR) + "/velorin"))
		GTEST_SKIP() << "velorin is not built";
	TempHome home;
	std::string prefix = home.Root() + "/prefix";
	std::string errors;
	ASSERT_EQ(RunToEnd({IDENTITY_CMAKE_COMMAND, "--install", IDENTITY_BUILD_DIR, "--prefix", prefix, "--strip"},
		nullptr, &errors, 120), 0) << errors;

	for (const char* program : {"velorin", "hey", "rc", "resdump"})
		EXPECT_EQ(access((prefix + "/bin/" + program).c_str(), X_OK), 0) << program;
	bekit::ResourceArchive archive;
	std::string error;
	ASSERT_EQ(archive.ReadFile((prefix + "/bin/velorin").c_str(), &error), B_OK) << error;
	EXPECT_EQ(archive.CountEntries(), 7);

	std::string entry = ReadWholeFile(prefix + "/share/applications/velorin.desktop");
	for (const char* line : {"Exec=velorin\n", "Icon=velorin\n", "X-Bekit-Signature=application/x-Orvanta.Velorin\n"})
		EXPECT_NE(entry.find(line), std::string::npos) << line;
	if (Exists(std::string(BEKIT_BIN_DIR) + "/bekit-query-viewer")) {
		EXPECT_EQ(access((prefix + "/bin/bekit-query-viewer").c_str(), X_OK), 0);
		std::string viewer = ReadWholeFile(prefix + "/share/applications/bekit-query-viewer.desktop");
		EXPECT_NE(viewer.find("MimeType=application/x-vnd.Be-query;"), std::string::npos) << viewer;
	}

	// The index keeper and its optional systemd user unit, which runs the installed keeper.
	if (Exists(std::string(BEKIT_BIN_DIR) + "/bekit-indexd")) {
		EXPECT_EQ(access((prefix + "/bin/bekit-indexd").c_str(), X_OK), 0);
		std::string unit = ReadWholeFile(prefix + "/lib/systemd/user/bekit-indexd.service");
		EXPECT_NE(unit.find("ExecStart=" + prefix + "/bin/bekit-indexd\n"), std::string::npos) << unit;
		EXPECT_NE(unit.find("ExecStop=" + prefix + "/bin/bekit-indexd --stop\n"), std::string::npos);
	}

	for (int size : {32, 16}) {
		std::string side = std::to_string(size);
		std::string png = ReadWholeFile(prefix + "/share/icons/hicolor/" + side + "x" + side + "/apps/velorin.png");
		ASSERT_GT(png.size(), 24u) << size;
		EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
		EXPECT_EQ(png.substr(12, 12), std::string("IHDR\0\0\0", 7) + char(size) + std::string("\0\0\0", 3) + char(size));
	}

	// The type definition is one the desktop's own tool accepts.
	ASSERT_TRUE(Exists(prefix + "/share/mime/packages/bekit-query.xml"));
	if (Exists("/usr/bin/update-mime-database")) {
		ASSERT_EQ(RunToEnd({"/usr/bin/update-mime-database", prefix + "/share/mime"}, nullptr, &errors), 0) << errors;
		std::string globs = ReadWholeFile(prefix + "/share/mime/globs2");
		EXPECT_NE(globs.find("application/x-vnd.Be-query:*.Query"), std::string::npos) << globs;
	}
	if (Exists("/usr/bin/desktop-file-validate")) {
		std::string output;
		EXPECT_EQ(RunToEnd({"/usr/bin/desktop-file-validate", prefix + "/share/applications/velorin.desktop"}, &output,
			&errors), 0) << output << errors;
	}
}
