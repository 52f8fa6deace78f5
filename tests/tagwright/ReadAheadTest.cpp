// Reading ahead on threads: every file's own result, handed out in the files' order, with
// a window smaller than the run so slots are reused.
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "ReadAhead.h"
#include "TempHome.h"

namespace {

using F = AudioFixtures;

TEST(ReadAhead, HandsOutEachFilesOwnResultInOrder)
{
	TempHome home;
	std::vector<std::string> files;
	std::vector<std::string> titles;  // "" for a file that is not audio, "?" for a missing one
	home.MakeDir("lib");
	for (int i = 0; i < 40; i++) {
		std::string path = home.Root() + "/lib/" + std::to_string(i);
		if (i % 7 == 3) {
			home.WriteFile("lib/" + std::to_string(i), "not audio at all");
			titles.push_back("");
		} else if (i % 11 == 5) {
			titles.push_back("?");
		} else {
			std::string title = "Title " + std::to_string(i);
			F::WriteMp3(path, F::Id3v2(4, {{"TIT2", {title}}}), 3);
			titles.push_back(title);
		}
		files.push_back(path);
	}
	for (unsigned threads : {0u, 1u, 3u}) {
		ReadAhead reader(files, threads, 4);
		for (size_t i = 0; i < files.size(); i++) {
			ReadAhead::Item item = reader.Take(i);
			SCOPED_TRACE("threads " + std::to_string(threads) + ", file " + std::to_string(i));
			if (titles[i] == "?") {
				EXPECT_EQ(item.result, TagReader::kFailed);
				EXPECT_FALSE(item.error.empty());
			} else if (titles[i].empty()) {
				EXPECT_EQ(item.result, TagReader::kNotAudio);
			} else {
				EXPECT_EQ(item.result, TagReader::kAudio);
				EXPECT_EQ(item.info.title, titles[i]);
			}
		}
	}
}

TEST(ReadAhead, StopsCleanlyWhenTheRunEndsEarly)
{
	TempHome home;
	std::vector<std::string> files;
	for (int i = 0; i < 20; i++) {
		files.push_back(home.Root() + "/" + std::to_string(i) + ".mp3");
		F::WriteMp3(files.back(), F::Id3v2(4, {{"TIT2", {"x"}}}), 3);
	}
	ReadAhead reader(files, 2, 3);
	EXPECT_EQ(reader.Take(0).result, TagReader::kAudio);
	// Leaving now must join the readers that wait for room.
}

}  // namespace
