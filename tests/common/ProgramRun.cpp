#include "ProgramRun.h"

#include <unistd.h>

#include "ProcessRunner.h"

ProgramRun ProgramRun::Of(std::vector<std::string> argv, const std::string& scratch)
{
	std::string base = scratch + "/.run";
	ProgramRun run;
	{
		ProcessRunner runner(argv, base);
		// To its end: a day stands for no limit; ctest's own timeout ends a hung run.
		int status = runner.Wait(86400);
		run.status = status >= 0 ? status : -1;
		run.out = runner.Output();
		run.err = runner.Errors();
	}
	unlink((base + ".out").c_str());
	unlink((base + ".err").c_str());
	return run;
}

ProgramRun ProgramRun::Tool(const std::string& name, std::vector<std::string> args,
	const std::string& scratch)
{
	args.insert(args.begin(), std::string(BEKIT_BIN_DIR) + "/" + name);
	return Of(std::move(args), scratch);
}
