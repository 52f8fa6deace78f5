// QueryUpdateSink: where a live query's updates go. The Storage Kit knows no messengers, so
// a live query tells a sink of each file that starts or stops matching; BQuery::SetTarget
// (in the Application Kit) makes the sink that turns them into B_QUERY_UPDATE messages.
//
// Threads: Ready and Send are called on the live query's own thread.
#pragma once

#include <string>

#include <SupportDefs.h>
#include <sys/types.h>

namespace bekit {

struct QueryUpdate {
	int32 opcode = 0;  // B_ENTRY_CREATED or B_ENTRY_REMOVED
	dev_t device = 0;
	ino_t directory = 0;
	ino_t node = 0;
	std::string name;
	std::string path;  // host path of the entry
};

class QueryUpdateSink {
public:
	// A target holding this many updates unhandled is not ready for more.
	static constexpr int32 kMaxQueued = 256;

	virtual ~QueryUpdateSink() = default;
	// False while the target holds too many updates it has not handled yet.
	virtual bool Ready() = 0;
	// False once the target is gone for good: the live query then ends.
	virtual bool Send(const QueryUpdate& update) = 0;
};

}  // namespace bekit
