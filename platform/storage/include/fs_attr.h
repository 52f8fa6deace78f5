// Attribute information as BNode::GetAttrInfo answers it.
#pragma once

#include <SupportDefs.h>

struct attr_info {
	uint32 type;
	off_t size;
};
