// The throwaway user the permission-fault tests run as when the suite runs as root: it must
// really be refused what root is granted (its supplementary groups included), work in the
// directory it was given and see only the environment it was given.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempHome.h"
#include "Unprivileged.h"

TEST(Unprivileged, ChildIsRefusedWhatRootMayReadAndGetsItsOwnEnvironment)
{
	if (!Unprivileged::Needed())
		GTEST_SKIP() << "runs as an ordinary user already";
	TempHome home(Unprivileged::HomeBase());
	Unprivileged user(home.Root());
	// Root's, readable by root's group, in the directory the user owns.
	std::string secret = home.WriteFile("secret", "root only\n");
	chmod(secret.c_str(), 0640);
	std::string id = std::to_string(user.Id());

	int status = user.Call(
		[&] {
			bool refused = open(secret.c_str(), O_RDONLY) < 0 && errno == EACCES;
			const char* mark = getenv("MARK");
			bool own = getenv("HOME") == nullptr && mark != nullptr && std::string(mark) == "x";
			bool owns = access(".", W_OK) == 0 && getuid() == user.Id() && getgid() == user.Id();
			return refused && own && owns ? 0 : 1;
		},
		{"MARK=x"});
	ASSERT_NE(status, Unprivileged::kCannotStart) << "the user cannot reach " << home.Root();
	EXPECT_EQ(status, 0);

	Unprivileged::Output run = user.Run({"sh", "-c", "id -u; id -G; echo \"$MARK\"; cat secret"},
		{"PATH=/usr/bin:/bin", "MARK=y"});
	EXPECT_EQ(run.status, 1) << run.text;
	EXPECT_EQ(run.text, id + "\n" + id + "\ny\ncat: secret: Permission denied\n");
	EXPECT_EQ(user.Run({"no-such-program-here"}).status, 127);
}
