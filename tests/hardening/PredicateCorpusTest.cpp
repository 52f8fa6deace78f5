// Replays the predicate fuzz corpus, so every input the fuzzer kept (and any crash it once
// found) runs in every test run; a fault aborts inside PredicateFuzzOne.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int PredicateFuzzOne(const uint8_t* data, size_t size);

TEST(PredicateCorpus, ReplaysWithoutFault)
{
	const std::filesystem::path corpus = BEKIT_SOURCE_DIR "/tests/fuzz/corpus/predicate";
	ASSERT_TRUE(std::filesystem::is_directory(corpus));
	int count = 0;
	for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
		std::ifstream in(entry.path(), std::ios::binary);
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
			std::istreambuf_iterator<char>());
		SCOPED_TRACE(entry.path().string());
		PredicateFuzzOne(bytes.data(), bytes.size());
		count++;
	}
	EXPECT_GT(count, 0);
}
