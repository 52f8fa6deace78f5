// One attribute as it goes onto a file: its exact bytes, the type code beside them.
#pragma once

#include <string>

#include <SupportDefs.h>

struct AttributeValue {
	std::string name;
	type_code type;
	std::string bytes;
};
