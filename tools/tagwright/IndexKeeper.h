// Makes sure every volume tagwright writes to has the indexes its queries need.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <SupportDefs.h>

class IndexKeeper {
public:
	// warn hears one line per problem (a volume without indexes, an index of another type).
	explicit IndexKeeper(std::function<void(const std::string&)> warn);

	// Creates the missing indexes on the volume holding path, once per volume and run, and
	// sets device to that volume (-1 when the path is on none). Answers true when an index
	// was created during this run: values already on that volume's files are not in it
	// yet, so they must be written again.
	bool Prepare(const std::string& path, dev_t* device);

	// Indexes created during this run.
	int Created() const { return fCreated; }

private:
	std::function<void(const std::string&)> fWarn;
	std::map<dev_t, bool> fVolumes;  // device -> an index was created on it
	std::string fLastDirectory;
	dev_t fLastDevice = 0;
	bool fWarnedNoVolume = false;
	int fCreated = 0;
};
