// A file deeper than the system's path limit, met by the real tagwright and reindex: it is
// counted, named with the reason it cannot be handled, and the run ends non-zero, while
// the files within the limit are handled as always.
#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "AudioFixtures.h"
#include "ProgramRun.h"
#include "TempHome.h"

namespace {

const char kLevel[] = "deep";  // each level adds "deep/" to the path

// A chain of directories below top, deeper than any path may be, with one file at the
// bottom; made and removed relative to open directories, as no path reaches that far.
class DeepChain {
public:
	DeepChain(const std::string& top, int levels, const std::string& leaf, const std::string& bytes)
		: fTop(top), fLevels(levels), fPath(top)
	{
		int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
		for (int i = 0; i < levels && fd >= 0; i++) {
			mkdirat(fd, kLevel, 0755);
			int next = openat(fd, kLevel, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
			close(fd);
			fd = next;
			fPath += std::string("/") + kLevel;
		}
		fPath += "/" + leaf;
		int file = fd >= 0 ? openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
		fMade = file >= 0 && write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
		if (file >= 0)
			close(file);
		if (fd >= 0)
			close(fd);
	}

	~DeepChain()
	{
		// Down to the bottom, then up through "..", removing what is below on the way.
		int fd = open(fTop.c_str(), O_RDONLY | O_DIRECTORY);
		int depth = 0;
		for (int next; fd >= 0 && (next = openat(fd, kLevel, O_RDONLY | O_DIRECTORY)) >= 0;
			 depth++) {
			close(fd);
			fd = next;
		}
		if (fd < 0)
			return;
		unlinkat(fd, fPath.substr(fPath.rfind('/') + 1).c_str(), 0);
		for (; depth > 0; depth--) {
			int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
			close(fd);
			fd = up;
			if (fd < 0 || unlinkat(fd, kLevel, AT_REMOVEDIR) != 0)
				break;
		}
		if (fd >= 0)
			close(fd);
	}

	bool Made() const { return fMade; }
	const std::string& Path() const { return fPath; }

private:
	std::string fTop;
	int fLevels;
	std::string fPath;
	bool fMade = false;
};

}  // namespace

TEST(DeepTree, AFileBeyondThePathLimitIsCountedNamedAndFailsTheRun)
{
	TempHome home;
	std::string music = home.MakeDir("music");
	home.WriteFile("home/.config/bekit/volumes", music + "\n");
	std::string mp3 = AudioFixtures::Id3v2(4, {{"TCON", {"Rock"}}}) + AudioFixtures::MpegFrames(8);
	home.WriteFile("music/a-top.mp3", mp3);
	int levels = int(PATH_MAX / (sizeof kLevel)) + 8;
	DeepChain chain(music, levels, "bottom.mp3", mp3);
	ASSERT_TRUE(chain.Made());
	ASSERT_GT(chain.Path().size(), size_t(PATH_MAX));
	home.WriteFile("music/z-top.mp3", mp3);

	ProgramRun tagged = ProgramRun::Tool("tagwright", {"-r", music}, home.Root());
	EXPECT_EQ(tagged.status, 1) << tagged.err;
	EXPECT_NE(tagged.out.find("2 tagged, 0 unchanged, 0 skipped as not audio, 1 failed"),
		std::string::npos)
		<< tagged.out;
	EXPECT_NE(tagged.err.find("tagwright: " + chain.Path() + ": path longer than"),
		std::string::npos)
		<< tagged.err.substr(0, 300);

	ProgramRun reindexed = ProgramRun::Tool("reindex", {"-r", music}, home.Root());
	EXPECT_EQ(reindexed.status, 1) << reindexed.err.substr(0, 300);
	EXPECT_NE(reindexed.err.find("reindex: " + chain.Path() + ": "), std::string::npos)
		<< reindexed.err.substr(0, 300);
	// Besides the file, the first directory beyond the limit only stands for those below
	// it: the walk went through them all.
	std::string first = chain.Path().substr(0, chain.Path().find('/', PATH_MAX));
	EXPECT_EQ(reindexed.err,
		"reindex: " + first + ": File or directory name too long\n" + "reindex: " + chain.Path()
			+ ": File or directory name too long\n")
		<< reindexed.err.substr(0, 300);
}
