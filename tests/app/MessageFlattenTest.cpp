#include <DataIO.h>
#include <Errors.h>
#include <File.h>
#include <Message.h>
#include <TempHome.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MessageSamples.h"

namespace {

// A message with content, so a failed Unflatten visibly has to empty it.
BMessage Dirty()
{
	BMessage m('drty');
	m.AddString("left", "over");
	return m;
}

void ExpectEmpty(const BMessage& m, const std::string& context)
{
	EXPECT_EQ(m.what, 0u) << context;
	EXPECT_TRUE(m.IsEmpty()) << context;
}

void Put32(std::string& bytes, size_t at, uint32 value)
{
	std::memcpy(bytes.data() + at, &value, 4);
}

}  // namespace

TEST(MessageFlattenTest, EverySampleReadsBackIdenticalFromBufferAndStream)
{
	for (const MessageSample& sample : MessageSamples()) {
		SCOPED_TRACE(sample.label);
		std::string bytes = FlatBytes(sample.message);
		ASSERT_FALSE(bytes.empty());
		EXPECT_EQ(ssize_t(bytes.size()), sample.message.FlattenedSize());

		BMessage fromBuffer = Dirty();
		ASSERT_EQ(fromBuffer.Unflatten(bytes.data(), bytes.size()), B_OK);
		EXPECT_TRUE(fromBuffer.bekit_Equals(sample.message));
		EXPECT_EQ(FlatBytes(fromBuffer), bytes);

		BMessage unbounded;
		ASSERT_EQ(unbounded.Unflatten(bytes.data()), B_OK);
		EXPECT_TRUE(unbounded.bekit_Equals(sample.message));

		// Through a stream, twice in a row: each Unflatten reads exactly one message.
		BMallocIO stream;
		ssize_t written = 0;
		ASSERT_EQ(sample.message.Flatten(&stream, &written), B_OK);
		EXPECT_EQ(written, ssize_t(bytes.size()));
		ASSERT_EQ(sample.message.Flatten(&stream), B_OK);
		stream.Write("tail", 4);
		stream.Seek(0, SEEK_SET);
		for (int round = 0; round < 2; round++) {
			BMessage fromStream = Dirty();
			ASSERT_EQ(fromStream.Unflatten(&stream), B_OK);
			EXPECT_TRUE(fromStream.bekit_Equals(sample.message));
		}
		char tail[4];
		EXPECT_EQ(stream.Read(tail, 4), 4);
		EXPECT_EQ(std::string(tail, 4), "tail");
	}
}

TEST(MessageFlattenTest, PointersNeverLeaveTheProcess)
{
	BMessage m;
	int target = 0;
	m.AddPointer("p", &target);
	std::string bytes = FlatBytes(m);
	void* address = &target;
	EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(&address), sizeof address)),
		std::string::npos);
	// And forged pointer bytes from outside read as null.
	size_t value = bytes.size() - 8;
	std::memcpy(bytes.data() + value, &address, 8);
	BMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
	void* p = &target;
	ASSERT_EQ(back.FindPointer("p", &p), B_OK);
	EXPECT_EQ(p, nullptr);
}

TEST(MessageFlattenTest, EveryTruncationFailsAndLeavesTheMessageEmpty)
{
	std::string bytes = FlatBytes(MessageSamples()[3].message);  // repeated values
	for (size_t length = 0; length < bytes.size(); length++) {
		BMessage m = Dirty();
		EXPECT_NE(m.Unflatten(bytes.data(), length), B_OK) << length;
		ExpectEmpty(m, "buffer of " + std::to_string(length));

		BMemoryIO stream(bytes.data(), length);
		BMessage s = Dirty();
		EXPECT_NE(s.Unflatten(&stream), B_OK) << length;
		ExpectEmpty(s, "stream of " + std::to_string(length));
	}
}

TEST(MessageFlattenTest, BitFlipsGiveAnErrorOrAWholeMessage)
{
	// "every type" holds each kind of value; a flipped bit either breaks the format
	// (error, empty message) or changes a value into another valid message, which must
	// then flatten back to exactly the flipped bytes (nothing half read).
	std::string bytes = FlatBytes(MessageSamples()[2].message);
	int accepted = 0;
	for (size_t bit = 0; bit < bytes.size() * 8; bit++) {
		std::string flipped = bytes;
		flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
		BMessage m = Dirty();
		if (m.Unflatten(flipped.data(), flipped.size()) == B_OK) {
			accepted++;
			EXPECT_EQ(FlatBytes(m), flipped) << "bit " << bit;
		} else {
			ExpectEmpty(m, "bit " + std::to_string(bit));
		}
	}
	// Both outcomes occur: value bytes are free, structure bytes are checked.
	EXPECT_GT(accepted, 0);
	EXPECT_LT(accepted, int(bytes.size() * 8));
}

TEST(MessageFlattenTest, ForgedHeadersAreRefusedBeforeAnyAllocation)
{
	BMessage sample('frge');
	sample.AddInt32("n", 1);
	const std::string good = FlatBytes(sample);

	struct Forgery {
		const char* label;
		size_t offset;
		uint32 value;
	};
	const Forgery forgeries[] = {
		{"other magic", 0, 0x12345678},
		{"other version", 4, 2},
		{"total size too big", 8, uint32(good.size() + 1)},
		{"total size above the cap", 8, 0x7fffffff},
		{"total size too small", 8, 19},
		{"field count past the bytes", 16, 2},
		{"field count huge", 16, 0xffffffff},
		{"name length huge", 24, 0xfffffff0},
		{"name length zero", 24, 0},
		{"value count huge", 28, 0x40000000},
		{"value count zero", 28, 0},
		{"value length huge", 33, 0xfffffffc},
		{"int32 of five bytes", 33, 5},
	};
	for (const Forgery& f : forgeries) {
		std::string bytes = good;
		Put32(bytes, f.offset, f.value);
		BMessage m = Dirty();
		EXPECT_NE(m.Unflatten(bytes.data(), bytes.size()), B_OK) << f.label;
		ExpectEmpty(m, f.label);
		BMemoryIO stream(bytes.data(), bytes.size());
		BMessage s = Dirty();
		EXPECT_NE(s.Unflatten(&stream), B_OK) << f.label;
		ExpectEmpty(s, f.label);
	}

	// A stream whose header promises far more than it holds fails without reading on.
	std::string promise = good;
	Put32(promise, 8, 60u << 20);
	BMemoryIO stream(promise.data(), promise.size());
	BMessage m;
	EXPECT_EQ(m.Unflatten(&stream), B_BAD_DATA);
}

TEST(MessageFlattenTest, StructuralRulesOfTheFormat)
{
	// Two fields of the same name, a string without its NUL, a ref whose lengths
	// disagree, nesting past the limit: each is refused.
	BMessage twice;
	twice.AddInt32("a", 1);
	twice.AddInt32("b", 2);
	std::string bytes = FlatBytes(twice);
	size_t second = bytes.rfind('b');  // the magic starts with a 'b' too
	ASSERT_NE(second, std::string::npos);
	bytes[second] = 'a';
	BMessage m;
	EXPECT_EQ(m.Unflatten(bytes.data(), bytes.size()), B_BAD_DATA);

	BMessage text;
	text.AddString("s", "abc");
	bytes = FlatBytes(text);
	bytes[bytes.size() - 1] = 'x';
	EXPECT_EQ(m.Unflatten(bytes.data(), bytes.size()), B_BAD_DATA);

	BMessage deep('d');
	for (int level = 0; level < 40; level++) {
		BMessage outer('d');
		outer.AddMessage("m", &deep);
		deep = outer;
	}
	bytes = FlatBytes(deep);
	ASSERT_FALSE(bytes.empty());
	EXPECT_EQ(m.Unflatten(bytes.data(), bytes.size()), B_BAD_DATA);
	ExpectEmpty(m, "deep");
}

TEST(MessageFlattenTest, SettingsStyleFileRoundTripThroughBFile)
{
	// As a settings file is written and read back: Flatten to a BFile, then Unflatten from
	// a fresh read-only BFile, which never tells the message how long it is.
	TempHome home;
	const std::string path = home.Home() + "/settings";
	BMessage settings('sett');
	settings.AddBool("live", true);
	settings.AddRect("frame", BRect(100, 80, 400, 600));
	settings.AddString("player", "application/x-vnd.marcone-soundplay");
	{
		BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(settings.Flatten(&file), B_OK);
	}
	BFile file(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	BMessage back;
	ASSERT_EQ(back.Unflatten(&file), B_OK);
	EXPECT_TRUE(back.bekit_Equals(settings));
	bool live = false;
	EXPECT_EQ(back.FindBool("live", &live), B_OK);
	EXPECT_TRUE(live);

	// A truncated file reads as nothing at all.
	{
		BFile cut(path.c_str(), B_READ_WRITE);
		ASSERT_EQ(cut.SetSize(30), B_OK);
	}
	BFile shortFile(path.c_str(), B_READ_ONLY);
	BMessage none('drty');
	EXPECT_NE(none.Unflatten(&shortFile), B_OK);
	EXPECT_TRUE(none.IsEmpty());
	EXPECT_EQ(none.what, 0u);
}
