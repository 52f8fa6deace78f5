/*
 * Turns a manual source into roff text, section by section, in the usual order of a man page. Text
 * from the source passes through Roff before it joins the page, while the macros are written
 * directly. Description, exit status and see-also sections appear only when the source has
 * something for them.
 */
#include "ManPage.h"

#include <cctype>

namespace {

// Text safe in roff: backslashes and hyphens escaped, no control character at a line start.
std::string Roff(const std::string& text)
{
	std::string out;
	for (char c : text) {
		// A bare backslash would start an escape, and a bare hyphen may be set as a typographic
		// one that cannot be pasted into a shell.
		if (c == '\\')
			out += "\\e";
		else if (c == '-')
			out += "\\-";
		else
			out += c;
	}
	// \& prints nothing but keeps the mark from being read as a macro. Only the start of the
	// string is checked, so callers pass one line at a time.
	if (!out.empty() && (out[0] == '.' || out[0] == '\''))
		out = "\\&" + out;
	return out;
}

std::string Upper(std::string text)
{
	for (char& c : text)
		c = char(toupper(static_cast<unsigned char>(c)));
	return text;
}

}  // namespace

std::string ManPage(const ManualSource& source, const std::string& version)
{
	std::string page = ".\\\" Made by the build from " + source.name
		+ "'s manual source; edit that instead.\n"
		  ".TH "
		+ Upper(Roff(source.name)) + " 1 \"\" \"bekit " + version
		+ "\" \"bekit\"\n"
		  ".SH NAME\n"
		+ Roff(source.name) + " \\- " + Roff(source.summary)
		+ "\n"
		  ".SH SYNOPSIS\n.nf\n";
	for (const std::string& usage : source.usages)
		page += Roff(usage) + "\n";
	page += ".fi\n";

	if (!source.description.empty()) {
		page += ".SH DESCRIPTION\n";
		// Paragraphs are separated by blank lines; a block of lines indented by two blanks is
		// set as is, indented.
		bool literal = false;
		bool fresh = true;
		for (const std::string& line : source.description) {
			bool verbatim = line.compare(0, 2, "  ") == 0;
			// A blank line or a change of kind ends the block. The lines "a", "  b", "  c", "d"
			// give a paragraph a, an indented block of b and c, closed by .fi and .RE, then a
			// paragraph d. Repeated blank lines only set `fresh` again and add no empty
			// paragraphs.
			if (line.empty() || verbatim != literal) {
				if (literal)
					page += ".fi\n.RE\n";
				literal = false;
				fresh = true;
			}
			if (line.empty())
				continue;
			if (fresh) {
				page += verbatim ? ".PP\n.RS 4\n.nf\n" : ".PP\n";
				literal = verbatim;
				fresh = false;
			}
			page += Roff(verbatim ? line.substr(2) : line) + "\n";
		}
		// A description that ends in an indented block has no later line to close it.
		if (literal)
			page += ".fi\n.RE\n";
	}

	page += ".SH OPTIONS\n";
	std::vector<ManualOption> options = source.options;
	options.push_back({"--help", "", "print a summary of the usage and options, and exit"});
	options.push_back({"--version", "", "print the version and exit"});
	for (const ManualOption& option : options) {
		// .BI joins its arguments without a gap, so the blank after the flag stands inside the
		// quotes.
		if (option.argument.empty())
			page += ".TP\n.B " + Roff(option.flag) + "\n";
		else
			page += ".TP\n.BI \"" + Roff(option.flag) + " \" " + Roff(option.argument) + "\n";
		page += Roff(option.text) + "\n";
	}
	if (!source.exits.empty()) {
		page += ".SH EXIT STATUS\n";
		for (const auto& [code, text] : source.exits)
			page += ".TP\n.B " + Roff(code) + "\n" + Roff(text) + "\n";
	}
	if (!source.see.empty()) {
		page += ".SH SEE ALSO\n";
		// .BR sets the name bold and the section number roman; all but the last entry end in a
		// comma.
		for (size_t i = 0; i < source.see.size(); i++)
			page +=
				".BR " + Roff(source.see[i]) + " (1)" + (i + 1 < source.see.size() ? ",\n" : "\n");
	}
	return page;
}
