/*
 * Builds query predicates by appending to a BString, escaping genre text one character at a time.
 */
#include "GenreTerm.h"

#include <cstring>

namespace {

const char kSpecial[] = "'\"\\*?[]";

}  // namespace

BString GenreTerm::Any()
{
	BString term;
	term << "('" << kAttribute << "'='*')";
	return term;
}

BString GenreTerm::For(const char* genre)
{
	BString term;
	AppendTo(term, genre);
	return term;
}

void GenreTerm::AppendTo(BString& predicate, const char* genre)
{
	predicate << "('" << kAttribute << "'='";
	for (const char* c = genre; *c != '\0'; c++) {
		// The backslash goes in ahead of the character, so R'n'B becomes R\'n\'B.
		if (strchr(kSpecial, *c) != nullptr)
			predicate << '\\';
		predicate << *c;
	}
	predicate << "')";
}
