// The opcodes of entry notices: the `opcode` field of a live query's B_QUERY_UPDATE
// messages (see Query.h).
#pragma once

enum {
	B_ENTRY_CREATED = 1,
	B_ENTRY_REMOVED = 2,
};
