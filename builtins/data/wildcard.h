// The wildcard matcher of the language: '*' stands for any run of characters, '?' for one, and everything else for
// itself without regard to case. It measures how much of the start of a text a pattern matches, in one pass: a star
// lets the next literal run float to its first match, and nothing is ever tried again after that.
#pragma once

#include "base/text.h"

namespace tav {

// The units (bytes or code units) of the text that the pattern matches from its first character; 0 for no match,
// also when either is empty: PatternMatchLenA and PatternMatchLenW.
template <class Char>
size_t PatternMatchLen(TextView<Char> text, TextView<Char> pattern);

}  // namespace tav
