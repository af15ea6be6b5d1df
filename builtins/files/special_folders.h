// Special folders by name or CSIDL number, and known folders by GUID.
#pragma once

#include "engine/context.h"

namespace tav {

struct FolderId {
    int32_t csidl = -1;   // -1: not a name of the table
    bool common = false;  // a folder of all users
};

// Digits are the CSIDL itself; a name is looked up without regard to case.
FolderId FolderNameToCsidl(std::string_view name);

// The path of a known folder, in the context's code page; nothing when a library, the GUID or the folder is missing.
// The GUID may stand in braces.
std::optional<std::string> GetKnownFolderPath(Context& ctx, std::string_view guid);

}  // namespace tav
