#include "ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempHome.h"

extern char** environ;

ProgramRun
ProgramRun::Of(std::vector<std::string> argv, const std::string& scratch)
{
	std::vector<char*> args;
	for (std::string& arg : argv)
		args.push_back(arg.data());
	args.push_back(nullptr);
	std::string out = scratch + "/.run-out", err = scratch + "/.run-err";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	ProgramRun run;
	pid_t pid;
	if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
		int status = 0;
		if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
			run.status = WEXITSTATUS(status);
	}
	posix_spawn_file_actions_destroy(&actions);
	run.out = ReadWholeFile(out);
	run.err = ReadWholeFile(err);
	unlink(out.c_str());
	unlink(err.c_str());
	return run;
}

ProgramRun
ProgramRun::Tool(const std::string& name, std::vector<std::string> args, const std::string& scratch)
{
	args.insert(args.begin(), std::string(BEKIT_BIN_DIR) + "/" + name);
	return Of(std::move(args), scratch);
}
