/*
 * Lays out a program's help text and packs it, with a version line, into a generated C++ header.
 * HelpHeader takes the text from HelpText and passes it through CString to make it a literal. The
 * header brings its own Answer function, so a program only includes it and calls that with its
 * arguments.
 */
#include "HelpText.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Sentence(std::string text)
{
	// toupper is undefined for negative values, hence the cast for bytes above 0x7f.
	if (!text.empty())
		text[0] = char(toupper(static_cast<unsigned char>(text[0])));
	return text + ".";
}

std::string CString(const std::string& text)
{
	std::string out = "\"";
	for (char c : text) {
		if (c == '"' || c == '\\')
			out += '\\';
		// Each line feed ends the literal and opens another on the next line; the compiler joins
		// them again. Text ending in a line feed leaves an empty literal last, which adds nothing.
		if (c == '\n')
			out += "\\n\"\n\t\"";
		else
			out += c;
	}
	return out + "\"";
}

}  // namespace

std::string HelpText(const ManualSource& source)
{
	std::string text;
	// The seven blanks match the width of "usage: ", so further forms line up below the first.
	for (size_t i = 0; i < source.usages.size(); i++)
		text += (i == 0 ? "usage: " : "       ") + source.usages[i] + "\n";
	text += Sentence(source.summary) + "\n\noptions:\n";
	std::vector<ManualOption> options = source.options;
	options.push_back({"--help", "", "print this help and exit"});
	options.push_back({"--version", "", "print the version and exit"});
	size_t width = 0;
	// The blank is counted even without an argument, so width is never less than a left column.
	// "--version" gives 10, and "-d PATH" with its 7 characters is then padded by 10 + 2 - 7 = 5
	// blanks.
	for (const ManualOption& option : options)
		width = std::max(width, option.flag.size() + 1 + option.argument.size());
	for (const ManualOption& option : options) {
		std::string left = option.flag + (option.argument.empty() ? "" : " " + option.argument);
		text += "  " + left + std::string(width + 2 - left.size(), ' ') + option.text + "\n";
	}
	return text + "\nThe manual: man " + source.name + "\n";
}

std::string HelpHeader(const ManualSource& source, const std::string& version)
{
	// The generated Answer also checks the flush, as a write error may show only there.
	return "// Made by the build from " + source.name
		+ "'s manual source; edit that instead.\n"
		  "#pragma once\n\n#include <cstdio>\n#include <cstring>\n\nnamespace program_manual {\n\n"
		  "inline constexpr const char kHelp[] =\n\t"
		+ CString(HelpText(source))
		+ ";\n"
		  "inline constexpr const char kVersion[] = "
		+ CString(source.name + " (bekit) " + version + "\n")
		+ ";\n\n"
		  "// -1 when the arguments before \"--\" ask for neither --help nor --version; otherwise "
		  "the\n"
		  "// answer is on standard output and this is the exit status.\n"
		  "inline int Answer(int argc, char** argv)\n{\n"
		  "\tfor (int i = 1; i < argc && strcmp(argv[i], \"--\") != 0; i++) {\n"
		  "\t\tconst char* text = strcmp(argv[i], \"--help\") == 0 ? kHelp\n"
		  "\t\t\t: strcmp(argv[i], \"--version\") == 0 ? kVersion : nullptr;\n"
		  "\t\tif (text != nullptr)\n"
		  "\t\t\treturn fputs(text, stdout) >= 0 && fflush(stdout) == 0 ? 0 : 1;\n"
		  "\t}\n\treturn -1;\n}\n\n}  // namespace program_manual\n";
}
