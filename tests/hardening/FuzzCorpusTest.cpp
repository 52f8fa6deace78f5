// Replays the corpora of the tagwright and query fuzzers, so every input they kept (and any
// fault they once found) runs in every test run: the checks abort inside the replayed
// function, on the same throwaway volumes the fuzzers use.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int TagwrightFuzzOne(const uint8_t* data, size_t size);
int QueryFuzzOne(const uint8_t* data, size_t size);

namespace {

int Replay(const std::string& corpus, int (*one)(const uint8_t*, size_t))
{
	int count = 0;
	for (const auto& entry : std::filesystem::directory_iterator(
			 std::string(BEKIT_SOURCE_DIR) + "/tests/fuzz/corpus/" + corpus)) {
		std::ifstream in(entry.path(), std::ios::binary);
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
			std::istreambuf_iterator<char>());
		SCOPED_TRACE(entry.path().string());
		one(bytes.data(), bytes.size());
		count++;
	}
	return count;
}

}  // namespace

TEST(FuzzCorpusReplay, TagwrightInputsReplayWithoutFault)
{
	EXPECT_GT(Replay("tagwright", TagwrightFuzzOne), 0);
}

TEST(FuzzCorpusReplay, QueriesReplayWithoutFault)
{
	EXPECT_GT(Replay("query", QueryFuzzOne), 0);
}
