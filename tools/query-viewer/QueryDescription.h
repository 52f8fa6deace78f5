// A saved query's predicate said readably: the genres of a predicate made of genre terms
// ('Audio:Genre'='Rock')||('Audio:Genre'='Blues'), unescaped, as "Genres: Rock, Blues";
// any other predicate as itself.
#pragma once

#include <string>

std::string DescribeQuery(const std::string& predicate);
