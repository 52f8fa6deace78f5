/*
 * Checks two seekable byte streams: BMallocIO, whose memory grows with writes, and BMemoryIO,
 * which works on a caller's buffer of fixed size. The steps of a test build on each other, since a
 * read, write or seek starts from the position the one before it left.
 */
#include <DataIO.h>
#include <Errors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(DataIOTest, MallocIOGrowsZeroFillsAndSeeks)
{
	BMallocIO io;
	io.SetBlockSize(4);
	EXPECT_EQ(io.Write("abc", 3), 3);
	EXPECT_EQ(io.Position(), 3);
	// A write past the end leaves zeros in the gap.
	EXPECT_EQ(io.WriteAt(6, "xy", 2), 2);
	off_t size = 0;
	ASSERT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, 8);
	EXPECT_EQ(std::string(static_cast<const char*>(io.Buffer()), io.BufferLength()),
		std::string("abc\0\0\0xy", 8));

	EXPECT_EQ(io.Seek(-2, SEEK_END), 6);
	char buffer[8] = {};
	EXPECT_EQ(io.Read(buffer, sizeof buffer), 2);
	EXPECT_EQ(std::string(buffer, 2), "xy");
	EXPECT_EQ(io.Read(buffer, sizeof buffer), 0);
	EXPECT_EQ(io.Seek(1, SEEK_SET), 1);
	EXPECT_EQ(io.Seek(1, SEEK_CUR), 2);
	// Going back 10 from position 2 would land at -8; the refused seek must leave the position at
	// 2.
	EXPECT_LT(io.Seek(-10, SEEK_CUR), 0);
	EXPECT_EQ(io.Position(), 2);

	ASSERT_EQ(io.SetSize(2), B_OK);
	ASSERT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, 2);
}

TEST(DataIOTest, MemoryIOStaysInsideItsBuffer)
{
	char storage[4] = {'1', '2', '3', '4'};
	BMemoryIO io(storage, sizeof storage);
	io.Seek(2, SEEK_SET);
	// Two bytes fit behind position 2, so the write is cut short and says so; the next one, at the
	// end, writes 0.
	EXPECT_EQ(io.Write("abcdef", 6), 2);
	EXPECT_EQ(std::string(storage, 4), "12ab");
	EXPECT_EQ(io.Write("z", 1), 0);

	const char constant[] = "read only";
	// The const pointer selects the read-only constructor, and the length 4 exposes just "read".
	BMemoryIO reader(constant, 4);
	EXPECT_EQ(reader.WriteAt(0, "x", 1), B_NOT_ALLOWED);
	char buffer[16] = {};
	EXPECT_EQ(reader.ReadAt(1, buffer, sizeof buffer), 3);
	EXPECT_STREQ(buffer, "ead");

	// ReadExactly on a stream that ends early reports it and how far it got.
	reader.Seek(0, SEEK_SET);
	size_t got = 0;
	EXPECT_EQ(reader.ReadExactly(buffer, 10, &got), B_IO_ERROR);
	EXPECT_EQ(got, 4u);
}
