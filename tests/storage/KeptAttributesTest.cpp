// Attributes of a file the user may read but not change (another user's), kept in the
// user's own index and seen by every kit call as the file's own. Run as a user of no
// account when the suite runs as root, since root may change any file; the file's owner
// (the test's own process) changes it between the steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <Errors.h>
#include <Node.h>
#include <fs_index.h>

#include "KeptAttributes.h"
#include "StorageFixture.h"
#include "Unprivileged.h"

namespace {

std::string RawAttr(const std::string& path, const std::string& name)
{
	char buffer[256];
	ssize_t got = getxattr(path.c_str(), ("user." + name).c_str(), buffer, sizeof buffer);
	return got < 0 ? "<none>" : std::string(buffer, size_t(got));
}

std::string Read(const std::string& path, const char* name)
{
	BNode node(path.c_str());
	char buffer[256];
	ssize_t got = node.ReadAttr(name, B_STRING_TYPE, 0, buffer, sizeof buffer);
	return got < 0 ? std::string(bekit_status_description(status_t(got)))
				   : std::string(buffer, size_t(got));
}

std::vector<std::string> Names(const std::string& path)
{
	BNode node(path.c_str());
	std::vector<std::string> names;
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK)
		names.push_back(name);
	std::sort(names.begin(), names.end());
	return names;
}

}  // namespace

class KeptAttributes : public StorageFixture {
protected:
	KeptAttributes() : StorageFixture(Unprivileged::HomeBase()) {}

	void SetUp() override
	{
		if (!Unprivileged::Needed())
			GTEST_SKIP() << "another user's file needs root to make";
		MakeVolumes(1);
		// The whole home is the user's; the shelf and its files are another's.
		fUser = std::make_unique<Unprivileged>(fHome.Root());
		fShelf = Root(0) + "/shelf";
		mkdir(fShelf.c_str(), 0755);
		uid_t other = fUser->Id() + 1;
		for (const char* leaf : {"a.mp3", "b.mp3"}) {
			std::string path = fShelf + "/" + leaf;
			FILE* file = fopen(path.c_str(), "w");
			fputs("audio", file);
			fclose(file);
			chown(path.c_str(), other, other);
			chmod(path.c_str(), 0644);
		}
		setxattr((fShelf + "/a.mp3").c_str(), "user.Audio:Mood", "calm", 4, 0);
		setxattr((fShelf + "/a.mp3").c_str(), "user.Audio:Artist", "A", 1, 0);
		chown(fShelf.c_str(), other, other);
	}

	// The body as the user, in a child; its failures fail the test.
	void AsUser(const std::function<void()>& body)
	{
		int status = fUser->Call([&] {
			alarm(120);
			body();
			return ::testing::Test::HasFailure() ? 1 : 0;
		});
		EXPECT_EQ(0, status) << "failed as uid " << fUser->Id();
	}

	std::unique_ptr<Unprivileged> fUser;
	std::string fShelf;
};

TEST_F(KeptAttributes, ReadWrittenListedQueriedAndForgottenAsTheFileChanges)
{
	std::string a = fShelf + "/a.mp3", b = fShelf + "/b.mp3";
	dev_t device = Device(0);
	AsUser([&] {
		ASSERT_EQ(B_OK, fs_create_index(device, "Audio:Genre", B_STRING_TYPE, 0));
		BNode node(a.c_str());
		EXPECT_EQ(B_PERMISSION_DENIED, node.bekit_KeptReason());
		EXPECT_EQ(5, node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, "Jazz", 5));
		EXPECT_EQ(3, BNode(b.c_str()).WriteAttr("Audio:Genre", B_STRING_TYPE, 0, "Sk", 3));
		attr_info info;
		ASSERT_EQ(B_OK, node.GetAttrInfo("Audio:Genre", &info));
		EXPECT_EQ(B_STRING_TYPE, info.type);
		EXPECT_EQ(5, info.size);
		EXPECT_EQ(std::string("Jazz\0", 5), Read(a, "Audio:Genre"));
		// The file's own attributes stand beside the kept one; a removal hides one.
		EXPECT_EQ("calm", Read(a, "Audio:Mood"));
		EXPECT_EQ(B_OK, node.RemoveAttr("Audio:Mood"));
		EXPECT_EQ("No such file or directory", Read(a, "Audio:Mood"));
		// Writing what the file holds itself keeps nothing, and fails nothing.
		EXPECT_EQ(1, node.WriteAttr("Audio:Artist", B_STRING_TYPE, 0, "A", 1));
		EXPECT_EQ((std::vector<std::string>{"Audio:Artist", "Audio:Genre"}), Names(a));
		EXPECT_EQ((std::vector<std::string>{a}), Paths(0, GenreTerm("Jazz")));
	});
	// Nothing of it reached the file, which its owner still sees as it was.
	EXPECT_EQ("<none>", RawAttr(a, "Audio:Genre"));
	EXPECT_EQ("calm", RawAttr(a, "Audio:Mood"));

	// The owner renames one file and rewrites the other.
	std::string moved = fShelf + "/b moved.mp3";
	ASSERT_EQ(0, rename(b.c_str(), moved.c_str()));
	FILE* file = fopen(a.c_str(), "a");
	fputs(" and more", file);
	fclose(file);
	AsUser([&] {
		EXPECT_EQ(std::string("Sk\0", 3), Read(moved, "Audio:Genre"));
		// A value of its own at the new path keeps the ones it brought along.
		EXPECT_EQ(3, BNode(moved.c_str()).WriteAttr("Audio:Mood", B_STRING_TYPE, 0, "sad", 3));
		EXPECT_EQ(std::string("Sk\0", 3), Read(moved, "Audio:Genre"));
		EXPECT_EQ("sad", Read(moved, "Audio:Mood"));
		// New content: what was kept for the old one, the removal too, no longer holds.
		EXPECT_EQ("No such file or directory", Read(a, "Audio:Genre"));
		EXPECT_EQ((std::vector<std::string>{"Audio:Artist", "Audio:Mood"}), Names(a));
		EXPECT_TRUE(Paths(0, GenreTerm("Jazz")).empty());
	});
}

// A file system found refusing attributes on one thread is known to refuse them on every
// thread at once, also on one that looked at it just before.
TEST(KeptTraits, ARefusalNotedOnOneThreadHoldsOnEveryThread)
{
	char dir[] = "/var/tmp/kept-traits-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir));
	std::string path = std::string(dir) + "/a.mp3";
	FILE* file = fopen(path.c_str(), "w");
	ASSERT_NE(nullptr, file);
	fclose(file);
	struct stat st;
	uint64 mount = 0;
	ASSERT_TRUE(bekit::KeptAttributes::Look(-1, path, &st, &mount));
	status_t before = bekit::KeptAttributes::Reason(path, st, mount);
	if (before == B_OK) {
		// In a child: the refusal, noted for the whole mount, would last into other tests.
		pid_t child = fork();
		if (child == 0) {
			std::thread([&] { bekit::KeptAttributes::NoteUnsupported(st, mount); }).join();
			status_t here = bekit::KeptAttributes::Reason(path, st, mount), there = B_OK;
			std::thread([&] { there = bekit::KeptAttributes::Reason(path, st, mount); }).join();
			_exit((here == B_UNSUPPORTED ? 0 : 1) | (there == B_UNSUPPORTED ? 0 : 2));
		}
		int status = -1;
		ASSERT_EQ(child, waitpid(child, &status, 0));
		EXPECT_TRUE(WIFEXITED(status));
		EXPECT_EQ(0, WEXITSTATUS(status)) << "1: not seen on the thread that looked before,"
											 " 2: not seen on another";
	}
	unlink(path.c_str());
	rmdir(dir);
	if (before != B_OK)
		GTEST_SKIP() << dir << " takes no user attributes from this user";
}

// A writer that opens a file once and makes many calls on it (tagwright) looks at where the
// file's attributes go once per file scope. A file that stops taking them in between (its
// owner takes away the write permission) must still have the next write kept and the next
// removal hidden, as a look at that moment would have done.
TEST_F(KeptAttributes, AFileThatStopsTakingAttributesWithinAScopeKeepsTheNextWrites)
{
	std::string own = Root(0) + "/own.mp3";
	dev_t device = Device(0);
	AsUser([&] {
		ASSERT_EQ(B_OK, fs_create_index(device, "Audio:Genre", B_STRING_TYPE, 0));
		FILE* file = fopen(own.c_str(), "w");
		ASSERT_NE(nullptr, file);
		fputs("audio", file);
		fclose(file);
		bekit::KeptAttributes::FileScope scope;
		BNode node(own.c_str());
		ASSERT_EQ(B_OK, node.InitCheck());
		EXPECT_EQ(B_OK, node.bekit_KeptReason());
		EXPECT_EQ(4, node.WriteAttr("Audio:Mood", B_STRING_TYPE, 0, "calm", 4));
		EXPECT_EQ("calm", RawAttr(own, "Audio:Mood"));
		ASSERT_EQ(0, chmod(own.c_str(), 0444));

		EXPECT_EQ(5, node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, "Jazz", 5));
		EXPECT_EQ(B_OK, node.RemoveAttr("Audio:Mood"));
		EXPECT_EQ(B_PERMISSION_DENIED, node.bekit_KeptReason());
		char buffer[16];
		EXPECT_EQ(5, node.ReadAttr("Audio:Genre", B_STRING_TYPE, 0, buffer, sizeof buffer));
		EXPECT_EQ(B_ENTRY_NOT_FOUND,
			node.ReadAttr("Audio:Mood", B_STRING_TYPE, 0, buffer, sizeof buffer));
		// Kept, not on the file, and found by a query all the same.
		EXPECT_EQ("<none>", RawAttr(own, "Audio:Genre"));
		EXPECT_EQ("calm", RawAttr(own, "Audio:Mood"));
		EXPECT_EQ((std::vector<std::string>{own}), Paths(0, GenreTerm("Jazz")));
	});
}
