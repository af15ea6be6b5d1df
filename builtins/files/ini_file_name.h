// The checks of the texts that an INI built-in hands to the profile functions.
#pragma once

#include "engine/builtin.h"

namespace tav {

// The profile functions take a file name shorter than MAX_PATH; some systems copy a longer one into a buffer of
// that size, past its end.
inline bool CheckIniFileName(Call& call, CStr file) { return file.size() < MAX_PATH || call.Fail(Error::PathTooLong); }

// The narrow profile functions carry each section, key and value as a counted wide string: a longer one makes the
// call read past the text's end or take another name.
inline bool CheckProfileTexts(Call& call, std::initializer_list<int> arguments) {
    for (const int argument : arguments) {
        if (!WideFits(call.Str(argument), kLongestCountedText)) return call.Fail(Error::InvalidValue);
    }
    return true;
}

}  // namespace tav
