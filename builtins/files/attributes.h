// Attribute letters: R read-only, A archive, S system, H hidden; upper case sets, lower case clears.
#pragma once

#include "engine/context.h"

namespace tav {

enum class EntryKind { File, Directory };

// Applies the letters to one file (or directory); 1086 (1422) when it is missing, of the other kind, or refuses.
bool FileAttrSetOne(Context& ctx, const std::wstring& path, std::string_view letters, EntryKind kind);

}  // namespace tav
