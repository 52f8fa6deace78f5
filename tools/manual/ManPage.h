// A program's man page (section 1, man(7) macros), made from its manual source.
#pragma once

#include <string>

#include "ManualSource.h"

std::string ManPage(const ManualSource& source, const std::string& version);
