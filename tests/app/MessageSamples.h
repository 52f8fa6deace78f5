// Sample messages shared by the message tests and the corpus replay.
#pragma once

#include <Message.h>

#include <string>
#include <vector>

struct MessageSample {
	const char* label;
	BMessage message;
};

// One message per interesting shape: every type, repeated values, empty strings, big data,
// nesting, refs with and without a name.
std::vector<MessageSample> MessageSamples();

// The flattened bytes of a message.
std::string FlatBytes(const BMessage& message);
