// Replays the fuzz corpora of the registry frame reader and the resource readers, so every
// input the fuzzers kept (and every crash they once found) runs in every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int RegistryFuzzOne(const uint8_t* data, size_t size);
int ResourceFuzzOne(const uint8_t* data, size_t size);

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

TEST(FuzzCorpus, RegistryFramesReplayWithoutFault)
{
	EXPECT_GT(Replay("registry", RegistryFuzzOne), 0);
}

TEST(FuzzCorpus, ResourceArchivesReplayWithoutFault)
{
	EXPECT_GT(Replay("resource", ResourceFuzzOne), 0);
}
