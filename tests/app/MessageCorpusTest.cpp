// Replays every file of the message fuzz corpus: each must unflatten to an error and an
// empty message, or to a whole message that reads back equal after flattening and, when it
// holds no pointers, flattens to the very same bytes.
#include <Errors.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST(MessageCorpusTest, EveryCorpusFileUnflattensCleanly)
{
	const std::filesystem::path corpus = BEKIT_SOURCE_DIR "/tests/fuzz/corpus/message";
	ASSERT_TRUE(std::filesystem::is_directory(corpus));
	int files = 0;
	int messages = 0;
	for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
		if (!entry.is_regular_file())
			continue;
		std::ifstream in(entry.path(), std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		files++;
		BMessage m('drty');
		m.AddInt32("x", 1);
		status_t status = m.Unflatten(bytes.data(), bytes.size());
		if (status != B_OK) {
			EXPECT_EQ(m.what, 0u) << entry.path();
			EXPECT_TRUE(m.IsEmpty()) << entry.path();
			continue;
		}
		messages++;
		ssize_t size = m.FlattenedSize();
		ASSERT_GT(size, 0) << entry.path();
		std::string again(size_t(size), '\0');
		ASSERT_EQ(m.Flatten(again.data(), size), B_OK);
		BMessage back;
		ASSERT_EQ(back.Unflatten(again.data(), again.size()), B_OK) << entry.path();
		EXPECT_TRUE(back.bekit_Equals(m)) << entry.path();
		// Pointer values read as null, so only pointer-free messages keep their bytes.
		if (m.CountNames(B_POINTER_TYPE) == 0) {
			EXPECT_EQ(again, bytes.substr(0, again.size())) << entry.path();
		}
	}
	EXPECT_GT(files, 0);
	EXPECT_GT(messages, 0);
}
