// One program's manual source: the text kept beside its code from which the build makes
// its --help answer, its man page and its part of the bash completion, so the three cannot
// drift apart.
//
// The source is line based; '#' at the start of a line is a comment.
//
// | line                      | meaning                                                     |
// |---------------------------|-------------------------------------------------------------|
// | `name NAME`               | the program's name                                          |
// | `summary TEXT`            | what it does, in one line (lower case, no full stop)        |
// | `usage TEXT`              | one synopsis line; repeat for alternative forms             |
// | `option FLAG [ARG...] | TEXT` | one option: its flag, the placeholders of its arguments, what it does |
// | `values ARG | WORD...`    | the words an argument placeholder stands for (completion)   |
// | `operands KIND...`        | what the operands are, in order; a last KIND ending in "..." repeats |
// | `exit CODE | TEXT`        | one exit status                                             |
// | `see NAME...`             | related programs                                            |
// | `description`             | the rest of the file: paragraphs separated by blank lines; a line starting with two blanks is shown as is |
//
// Operand kinds `file`, `path`, `dir` and placeholders PATH, FILE, DIR, ARCHIVE, OUTPUT,
// DEFINITION complete file names; ATTRIBUTE and the kind `attribute` complete attribute
// names; any other completes nothing.
#pragma once

#include <string>
#include <vector>

struct ManualOption {
	std::string flag;      // "-d", "--window"
	std::string argument;  // "PATH", "TYPE ID OUTPUT", or empty
	std::string text;
};

struct ManualSource {
	std::string name;
	std::string summary;
	std::vector<std::string> usages;
	std::vector<ManualOption> options;
	std::vector<std::pair<std::string, std::string>> values;  // placeholder, words
	std::vector<std::string> operands;
	std::vector<std::pair<std::string, std::string>> exits;
	std::vector<std::string> see;
	std::vector<std::string> description;  // the lines after `description`

	// Reads and checks a source; false with `error` naming the file and line.
	bool Read(const std::string& path, std::string* error);
};
