// BQuery::SetTarget: a live query's updates as B_QUERY_UPDATE messages to a messenger. The
// Storage Kit knows no messengers, so its live mode takes a sink; this is the sink.
#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <Query.h>
#include <QueryUpdateSink.h>

#include "LooperPort.h"

namespace {

class MessengerSink : public bekit::QueryUpdateSink {
public:
	explicit MessengerSink(const BMessenger& target) : fTarget(target) {}

	bool Ready() override
	{
		// A local looper's queue is counted; another program's side is its socket, whose
		// writes wait while the peer is behind.
		if (!fTarget.IsTargetLocal())
			return true;
		std::shared_ptr<bekit::LooperPort> port = bekit::PortForLooper(fTarget.bekit_LooperId());
		return !port || port->CountMessages() < bekit::QueryUpdateSink::kMaxQueued;
	}

	bool Send(const bekit::QueryUpdate& update) override
	{
		BMessage message(B_QUERY_UPDATE);
		message.AddInt32("opcode", update.opcode);
		message.AddInt32("device", int32(update.device));
		message.AddInt64("directory", int64(update.directory));
		message.AddInt64("node", int64(update.node));
		message.AddString("name", update.name.c_str());
		message.AddString("be:path", update.path.c_str());
		return fTarget.SendMessage(&message) == B_OK;
	}

private:
	BMessenger fTarget;
};

}  // namespace

status_t BQuery::SetTarget(BMessenger target)
{
	if (!target.IsValid())
		return B_BAD_VALUE;
	return bekit_SetUpdateSink(std::make_shared<MessengerSink>(target));
}
