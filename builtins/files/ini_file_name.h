// The checks of the texts that an INI built-in hands to the profile functions.
#pragma once

#include "engine/builtin.h"

namespace tav {

// The profile functions take a file name shorter than MAX_PATH; some systems copy a longer one into a buffer of
// that size, past its end.
inline bool CheckIniFileName(Call& call, CStr file) { return file.size() < MAX_PATH || call.Fail(Error::PathTooLong); }

// The narrow profile functions carry each section, key and value as a counted wide string of at most 32766
// characters. A longer one has its count wrapped: the call then reads past the text's end or takes another name.
inline constexpr size_t kLongestProfileText = 32766;

inline bool CheckProfileTexts(Call& call, std::initializer_list<int> arguments) {
    for (const int argument : arguments) {
        if (!WideFits(call.Str(argument), kLongestProfileText)) return call.Fail(Error::InvalidValue);
    }
    return true;
}

}  // namespace tav
