// A test body run as a user for whom file permissions hold: the test's own process, or,
// when the suite runs as root, a throwaway user in a forked child that owns `home` and
// works in it. The child's failures fail the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

#include "Unprivileged.h"

inline void RunUnprivileged(const std::string& home, const std::function<void()>& body)
{
	if (!Unprivileged::Needed()) {
		body();
		return;
	}
	Unprivileged user(home);
	int status = user.Call([&] {
		alarm(120);  // a fork keeps no pending alarm
		body();
		return ::testing::Test::HasFailure() ? 1 : 0;
	});
	ASSERT_NE(status, Unprivileged::kCannotStart)
		<< "uid " << user.Id() << " cannot work in " << home;
	EXPECT_EQ(status, 0) << "failed as uid " << user.Id();
}
