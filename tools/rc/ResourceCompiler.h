// Compiles a resource definition text into a resource archive.
//
// A definition is a sequence of resources; '#' starts a comment that runs to the end of the
// line. Each resource is
//
//   resource TYPE ID NAME ITEM...
//
// TYPE is a four-character code in single quotes ('MIMS') or a number, ID a signed number,
// NAME a double-quoted string. The resource's data is its items, concatenated in order:
//
//   string "TEXT"          the text and a terminating zero byte
//   text "TEXT"            the text alone
//   int8 N ... uint64 N    an integer of that width, little-endian
//   hex "0a1b..."          bytes written as hex digits (spaces allowed)
//   version { MAJOR MIDDLE MINOR VARIETY INTERNAL "SHORT" "LONG" }
//                          one 340-byte version record (AppFileInfo.h)
//   message CODE           a flattened message with that code and no fields
//   icon SIZE "FILE"       SIZE x SIZE pixels from an icon text file (below)
//   file "FILE"            the bytes of a file
//
// Strings take the escapes \n \t \\ \" \' and \xHH. FILE is relative to the definition's own
// directory and may not leave it (no absolute paths, no ".." parts).
//
// An icon text file declares its colours, then draws with them:
//
//   colour K INDEX         the character K stands for INDEX of bekit's colour map
//                          (IconColorMap.h; 255 is transparent)
//   ROW                    SIZE rows of SIZE declared characters each
//
// Blank lines and '#' comments are allowed anywhere before and between the rows.
#pragma once

#include "ResourceArchive.h"

#include <string>
#include <vector>

class ResourceCompiler {
public:
	// Compiles the definition file at `path`. On failure `Error()` is "FILE:LINE: what".
	bool CompileFile(const std::string& path);
	// Compiles definition text; files named in it are looked up under `baseDirectory`.
	bool Compile(const std::string& text, const std::string& sourceName,
		const std::string& baseDirectory);

	const bekit::ResourceArchive& Archive() const { return fArchive; }
	const std::string& Error() const { return fError; }
	// Every file the definition read (for build dependencies).
	const std::vector<std::string>& Inputs() const { return fInputs; }

private:
	struct Token {
		enum Kind { kWord, kNumber, kString, kFourCC, kOpen, kClose, kEnd } kind;
		std::string text;
		uint64 number;
		bool negative;
		int line;
	};

	bool Tokenize(const std::string& text);
	bool ParseResource(size_t* at);
	bool ParseItem(size_t* at, std::vector<uint8>* data);
	bool ReadIcon(const std::string& relative, int size, int line, std::vector<uint8>* data);
	bool ResolvePath(const std::string& relative, int line, std::string* path);
	bool Fail(int line, const std::string& what);
	bool Fail(const std::string& file, int line, const std::string& what);

	bekit::ResourceArchive fArchive;
	std::vector<Token> fTokens;
	std::vector<std::string> fInputs;
	std::string fSource;
	std::string fBase;
	std::string fError;
};
