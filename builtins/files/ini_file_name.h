// The one check of the file that an INI built-in names.
#pragma once

#include "engine/builtin.h"

namespace tav {

// The profile functions take a file name shorter than MAX_PATH; some systems copy a longer one into a buffer of
// that size, past its end.
inline bool CheckIniFileName(Call& call, CStr file) { return file.size() < MAX_PATH || call.Fail(Error::PathTooLong); }

}  // namespace tav
