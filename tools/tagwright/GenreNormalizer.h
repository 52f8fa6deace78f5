// Turns genre values as tags really hold them into plain names.
#pragma once

#include <string>
#include <vector>

class GenreNormalizer {
public:
	// The ID3v1 name of a genre number; empty when the number names none.
	static std::string NameForNumber(int number);

	// Resolves ID3v1 numbers ("17"), ID3v2 references ("(17)", "(4)Eurodisco", "(RX)",
	// "((literal"), trims blanks and drops empty and repeated values, keeping the order in
	// which the tag lists them. Case is kept: "Rock" and "rock" stay two genres.
	static std::vector<std::string> Normalize(const std::vector<std::string>& values);
};
