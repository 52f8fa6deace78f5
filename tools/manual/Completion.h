// The bash completion of every program with a manual source: options, the words an
// option's argument stands for, file names and attribute names where the program takes them.
#pragma once

#include <string>
#include <vector>

#include "ManualSource.h"

std::string Completion(const std::vector<ManualSource>& sources);
