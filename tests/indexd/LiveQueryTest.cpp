// BQuery's live mode in process: the messages a target gets, and a target that is slow.
#include <cstring>
#include <mutex>
#include <thread>
#include <sys/stat.h>

#include <AppDefs.h>
#include <Entry.h>
#include <File.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Node.h>
#include <NodeMonitor.h>
#include <Query.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_attr.h>

#include "KeeperHarness.h"

namespace {

// The fields of one B_QUERY_UPDATE, kept so that a test can check them after the looper has
// deleted the message.
struct Update {
	int32 opcode;
	int32 device;
	int64 directory;
	int64 node;
	std::string name;
	std::string path;
};

// Messages are handled in the looper's own thread while the test reads from another, so fLock
// guards both containers and the getters return copies. It is separate from the looper's lock,
// which a test can hold to stall the handling.
class Collector : public BLooper {
public:
	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_QUERY_UPDATE)
			return BLooper::MessageReceived(message);
		Update update;
		const char* name = "";
		const char* path = "";
		message->FindInt32("opcode", &update.opcode);
		message->FindInt32("device", &update.device);
		message->FindInt64("directory", &update.directory);
		message->FindInt64("node", &update.node);
		message->FindString("name", &name);
		message->FindString("be:path", &path);
		// Both pointers lead into the message's own data, hence the copies.
		update.name = name;
		update.path = path;
		std::lock_guard<std::mutex> guard(fLock);
		fUpdates.push_back(update);
		if (update.opcode == B_ENTRY_CREATED)
			fMatches.insert(update.path);
		else
			fMatches.erase(update.path);
	}

	std::vector<Update> Updates()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fUpdates;
	}
	std::set<std::string> Matches()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fMatches;
	}

private:
	std::mutex fLock;
	std::vector<Update> fUpdates;
	std::set<std::string> fMatches;
};

class LiveQueryFixture : public KeeperFixture {
protected:
	void SetUp() override
	{
		KeeperFixture::SetUp();
		fCollector = new Collector();
		fCollector->Run();
	}
	void TearDown() override
	{
		// The query goes before the looper it sends to. Quit() needs the looper locked, and
		// deletes it, which is why fCollector is a plain pointer that is not deleted here.
		fQuery.reset();
		if (fCollector->Lock())
			fCollector->Quit();
		KeeperFixture::TearDown();
	}

	// Having a target makes the query live, so it is set before Fetch; afterwards a change of
	// target is refused, as the last line checks. A failed ASSERT returns from this helper only,
	// not from the test.
	void Start(const char* predicate)
	{
		BVolumeRoster roster;
		BVolume volume;
		while (roster.GetNextVolume(&volume) == B_OK && volume.bekit_Root() != fVolume) {
		}
		fDevice = volume.Device();
		fQuery = std::make_unique<BQuery>();
		ASSERT_EQ(fQuery->SetVolume(&volume), B_OK);
		ASSERT_EQ(fQuery->SetPredicate(predicate), B_OK);
		ASSERT_EQ(fQuery->SetTarget(BMessenger(fCollector)), B_OK);
		EXPECT_TRUE(fQuery->IsLive());
		ASSERT_EQ(fQuery->Fetch(), B_OK);
		EXPECT_EQ(fQuery->SetTarget(BMessenger(fCollector)), B_NOT_ALLOWED);
	}

	static void Write(const std::string& path, const char* genre)
	{
		BNode node(path.c_str());
		// The terminating NUL is part of a string attribute: "Rock" is written as 5 bytes.
		ASSERT_EQ(node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, genre, strlen(genre) + 1),
			ssize_t(strlen(genre) + 1));
	}

	bool WaitForMatches(const std::set<std::string>& expected)
	{
		auto deadline = Deadline();
		// These are full paths, unlike the relative ones of KeeperFixture::Query.
		while (fCollector->Matches() != expected) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}

	Collector* fCollector = nullptr;
	std::unique_ptr<BQuery> fQuery;
	dev_t fDevice = 0;
};

}  // namespace

TEST_F(LiveQueryFixture, UpdatesNameTheEntryAndARenameIsRemovedThenCreated)
{
	std::string a = fHome.WriteFile("volume/dir/a");
	Start("Audio:Genre == R*");
	Write(a, "Rock");  // through bekit, in this process
	// Waiting here makes sure the first update has arrived before the rename.
	ASSERT_TRUE(WaitForMatches({a}));
	Write(a, "Rap");  // still matches: nothing
	std::string b = V("dir/b");
	ASSERT_EQ(BEntry(a.c_str()).Rename(b.c_str()), B_OK);
	ASSERT_TRUE(WaitForMatches({b}));

	// A rename within a directory keeps the inode, so the numbers read now from b also fit the two
	// updates about a.
	struct stat dir, file;
	ASSERT_EQ(stat(V("dir").c_str(), &dir), 0);
	ASSERT_EQ(stat(b.c_str(), &file), 0);
	std::vector<Update> updates = fCollector->Updates();
	// Created a, removed a, created b; the change from Rock to Rap adds none. It is an ASSERT
	// because the lines below index the vector.
	ASSERT_EQ(updates.size(), 3u);
	EXPECT_EQ(updates[0].opcode, B_ENTRY_CREATED);
	EXPECT_EQ(updates[1].opcode, B_ENTRY_REMOVED);
	EXPECT_EQ(updates[1].name, "a");
	EXPECT_EQ(updates[2].opcode, B_ENTRY_CREATED);
	for (const Update& update : updates) {
		EXPECT_EQ(update.device, int32(fDevice));
		EXPECT_EQ(update.directory, int64(dir.st_ino));
		EXPECT_EQ(update.node, int64(file.st_ino));
	}
	EXPECT_EQ(updates[2].name, "b");
	EXPECT_EQ(updates[2].path, b);
}

TEST_F(LiveQueryFixture, ASlowTargetBlocksNoWriterAndEndsUpKnowingEveryChange)
{
	// The files exist without a genre before the query starts, so each one begins to match only
	// through a later Write.
	std::vector<std::string> files;
	for (int i = 0; i < 600; i++)
		files.push_back(fHome.WriteFile("volume/slow/f" + std::to_string(i)));
	Start("Audio:Genre == Rock");
	// The target holds its lock: it handles nothing until it is let go.
	ASSERT_TRUE(fCollector->Lock());
	// This thread holds the target's lock while it writes: if a write waited for the target to
	// handle its update, the loop would never end.
	for (const std::string& file : files)
		Write(file, "Rock");
	// Indexes 0, 3, up to 597 turn to Jazz: 200 of the 600 files stop matching and 400 remain
	// expected.
	for (size_t i = 0; i < files.size(); i += 3)
		Write(files[i], "Jazz");
	std::set<std::string> expected;
	for (size_t i = 0; i < files.size(); i++)
		if (i % 3 != 0)
			expected.insert(files[i]);
	// The writers are done while the target still waits.
	fCollector->Unlock();
	// Only the final set counts here, not how many messages led to it.
	EXPECT_TRUE(WaitForMatches(expected)) << fCollector->Matches().size();
}
