// A program's --help and --version answers, made from its manual source, and the header
// that carries them into the program.
#pragma once

#include <string>

#include "ManualSource.h"

// The --help text: the usage lines, the summary, one line per option (--help and --version
// included).
std::string HelpText(const ManualSource& source);

// A header defining `program_manual::Answer(argc, argv)`: it answers --help and --version
// on standard output.
std::string HelpHeader(const ManualSource& source, const std::string& version);
