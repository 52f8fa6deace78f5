// Writing attributes: whatever else writes to a file between a node's writes (another
// node, another thread, a host tool), each value ends up with its own type and the index
// holds exactly the values of its type; inside one long index transaction too.
#include <sys/xattr.h>

#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <Entry.h>
#include <Errors.h>
#include <Node.h>
#include <Query.h>
#include <Volume.h>
#include <fs_index.h>
#include <fs_info.h>

#include "AttrIndex.h"
#include "SharedTransaction.h"
#include "StorageFixture.h"
#include "VolumeTable.h"

namespace {

class AttributeWrites : public StorageFixture {
protected:
	void SetUp() override
	{
		MakeVolumes(1);
		ASSERT_EQ(fs_create_index(Device(0), "Audio:Genre", B_STRING_TYPE, 0), B_OK);
		ASSERT_EQ(fs_create_index(Device(0), "Audio:Track", B_INT32_TYPE, 0), B_OK);
		ASSERT_EQ(fs_create_index(Device(0), "Audio:Title", B_STRING_TYPE, 0), B_OK);
	}

	static void WriteInt(BNode& node, const char* name, int32 value)
	{
		ASSERT_EQ(node.WriteAttr(name, B_INT32_TYPE, 0, &value, sizeof value), 4) << name;
	}

	static void WriteText(BNode& node, const char* name, const char* text)
	{
		ssize_t length = ssize_t(strlen(text) + 1);
		ASSERT_EQ(node.WriteAttr(name, B_STRING_TYPE, 0, text, size_t(length)), length) << name;
	}

	static void HostSetTypeRecord(const std::string& path, const char* name)
	{
		const unsigned char int32Type[4] = {'L', 'O', 'N', 'G'};
		std::string key = std::string("user.bekit.type.") + name;
		ASSERT_EQ(setxattr(path.c_str(), key.c_str(), int32Type, 4, 0), 0);
	}
};

TEST_F(AttributeWrites, EveryValueKeepsItsOwnTypeWhateverWroteBetween)
{
	struct Case {
		const char* what;
		const char* name;  // written as a string by the node under test, after `between`
		std::function<void(const std::string& path)> between;
	};
	const Case cases[] = {
		{"another node made it a number", "Audio:Track",
			[](const std::string& path) {
				BNode other(path.c_str());
				WriteInt(other, "Audio:Track", 7);
			}},
		{"another node made an unindexed one a number", "Audio:Mood",
			[](const std::string& path) {
				BNode other(path.c_str());
				WriteInt(other, "Audio:Mood", 3);
			}},
		{"a host tool left a type record without a value", "Audio:Genre",
			[](const std::string& path) { HostSetTypeRecord(path, "Audio:Genre"); }},
		{"a node on another thread made it a number", "Audio:Track",
			[](const std::string& path) {
				std::thread([&path] {
					BNode other(path.c_str());
					WriteInt(other, "Audio:Track", 9);
				}).join();
			}},
	};
	int n = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string path = File(0, "lib/" + std::to_string(n++));
		BNode node(path.c_str());
		WriteText(node, "Audio:Title", "first");
		c.between(path);
		WriteText(node, c.name, "Rock");

		attr_info info;
		BNode fresh(path.c_str());
		ASSERT_EQ(fresh.GetAttrInfo(c.name, &info), B_OK);
		EXPECT_EQ(info.type, B_STRING_TYPE);
		EXPECT_EQ(info.size, 5);
		EXPECT_EQ(fresh.GetAttrInfo("Audio:Title", &info), B_OK);
		EXPECT_EQ(info.type, B_STRING_TYPE);
	}
	// A string does not belong in the int32 index; the strings in the string index do.
	EXPECT_TRUE(Paths(0, "Audio:Track>0").empty());
	EXPECT_EQ(Paths(0, "Audio:Genre=='Rock'"), (std::vector<std::string>{Root(0) + "/lib/2"}));
}

TEST_F(AttributeWrites, ANodeWritesNumbersAndStringsInTurn)
{
	// The node's own writes keep what it knows true: a number after a string, a string
	// after a number, each time with the type record following.
	std::string path = File(0, "song");
	BNode node(path.c_str());
	struct Step {
		bool number;
		type_code expected;
	};
	const Step steps[] = {{true, B_INT32_TYPE}, {false, B_STRING_TYPE}, {true, B_INT32_TYPE},
		{false, B_STRING_TYPE}};
	for (const Step& step : steps) {
		if (step.number)
			WriteInt(node, "Audio:Track", 4);
		else
			WriteText(node, "Audio:Track", "four");
		attr_info info;
		ASSERT_EQ(BNode(path.c_str()).GetAttrInfo("Audio:Track", &info), B_OK);
		EXPECT_EQ(info.type, step.expected);
		EXPECT_EQ(Paths(0, "Audio:Track==4").size(), step.number ? 1u : 0u);
	}
	ASSERT_EQ(node.RemoveAttr("Audio:Track"), B_OK);
	WriteText(node, "Audio:Track", "again");
	attr_info info;
	ASSERT_EQ(BNode(path.c_str()).GetAttrInfo("Audio:Track", &info), B_OK);
	EXPECT_EQ(info.type, B_STRING_TYPE);
}

TEST_F(AttributeWrites, AnIndexMadeInsideATransactionTakesTheNextWrites)
{
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ByDevice(Device(0));
	ASSERT_NE(volume, nullptr);
	std::shared_ptr<bekit::AttrIndex> index;
	ASSERT_EQ(bekit::AttrIndex::Open(*volume, false, &index), B_OK);
	bekit::SharedTransaction transaction(index);
	ASSERT_EQ(transaction.Status(), B_OK);
	std::string before = File(0, "before"), after = File(0, "after");
	BNode first(before.c_str());
	WriteText(first, "Audio:Mood", "calm");  // no index of that name yet
	ASSERT_EQ(fs_create_index(Device(0), "Audio:Mood", B_STRING_TYPE, 0), B_OK);
	BNode second(after.c_str());
	WriteText(second, "Audio:Mood", "calm");
	// Removing an index inside the transaction is seen by the next write too.
	ASSERT_EQ(fs_remove_index(Device(0), "Audio:Genre"), B_OK);
	WriteText(second, "Audio:Genre", "Rock");
	ASSERT_EQ(transaction.Commit(), B_OK);
	EXPECT_EQ(Paths(0, "Audio:Mood=='calm'"), (std::vector<std::string>{after}));
	type_code type;
	EXPECT_EQ(index->IndexType("Audio:Genre", &type), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeWrites, ThreadsWritingInsideATransactionLeaveEveryRow)
{
	// Rows written inside a transaction wait for its commit; a query in between still
	// sees them, and none is lost when several threads write at once.
	auto table = bekit::VolumeTable::Current();
	std::shared_ptr<bekit::AttrIndex> index;
	ASSERT_EQ(bekit::AttrIndex::Open(*table->ByDevice(Device(0)), false, &index), B_OK);
	bekit::SharedTransaction transaction(index);
	ASSERT_EQ(transaction.Status(), B_OK);
	std::vector<std::string> paths;
	for (int i = 0; i < 80; i++)
		paths.push_back(File(0, "many/" + std::to_string(100 + i)));
	auto writeSome = [&](int first, int step, const char* genre) {
		for (size_t i = size_t(first); i < paths.size(); i += size_t(step)) {
			BNode node(paths[i].c_str());
			WriteText(node, "Audio:Genre", genre);
			WriteInt(node, "Audio:Track", int32(i));
			WriteText(node, "Audio:Track", "not a number");  // leaves the int32 index
			WriteInt(node, "Audio:Track", int32(i + 1));
		}
	};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back(writeSome, t, 4, "Rock");
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(Paths(0, "Audio:Genre=='Rock'").size(), paths.size());
	writeSome(0, 2, "Jazz");
	ASSERT_EQ(transaction.Commit(), B_OK);
	EXPECT_EQ(Paths(0, "Audio:Genre=='Rock'").size(), paths.size() / 2);
	EXPECT_EQ(Paths(0, "Audio:Genre=='Jazz'").size(), paths.size() / 2);
	EXPECT_EQ(Paths(0, "Audio:Track>=1").size(), paths.size());
	EXPECT_EQ(Paths(0, "Audio:Track==1"), (std::vector<std::string>{paths[0]}));
}

// A writer keeps the volume table it looked up across attribute writes, but a rename
// through the kit is seen by its very next write: here a new table moved into place makes
// a folder of the volume a volume of its own, whose index must take the row.
TEST_F(AttributeWrites, AVolumeTableRenamedIntoPlaceDecidesTheNextWrite)
{
	std::string outer = File(0, "outer.mp3");
	std::string inner = File(0, "inner/inner.mp3");
	Tag(outer, "Rock");
	Tag(outer, "Jazz");
	std::string innerRoot = Root(0) + "/inner";
	std::string table = fHome.Config() + "/bekit/volumes";
	fHome.WriteFile("home/.config/bekit/volumes.new", Root(0) + "\n" + innerRoot + "\n");
	BEntry moved((table + ".new").c_str());
	ASSERT_EQ(moved.Rename(table.c_str(), true), B_OK);
	dev_t innerDevice = dev_for_path(innerRoot.c_str());
	ASSERT_EQ(fs_create_index(innerDevice, "Audio:Genre", B_STRING_TYPE, 0), B_OK);

	Tag(inner, "Rock");
	std::vector<std::string> found;
	BVolume volume(innerDevice);
	BQuery query;
	ASSERT_EQ(query.SetVolume(&volume), B_OK);
	ASSERT_EQ(query.SetPredicate(GenreTerm("Rock").c_str()), B_OK);
	ASSERT_EQ(query.Fetch(), B_OK);
	entry_ref ref;
	while (query.GetNextRef(&ref) == B_OK)
		found.push_back(std::string(ref.bekit_directory_path()) + "/" + ref.name);
	EXPECT_EQ(std::vector<std::string>{inner}, found);
	EXPECT_TRUE(Paths(0, GenreTerm("Rock")).empty());
}

}  // namespace
