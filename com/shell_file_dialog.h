// The shell's item-based open and save dialogs, for the modes 100 to 103 of AskFileName.
#pragma once

#include "engine/context.h"

namespace tav {

// `filters` holds name and pattern pieces separated by '|', `pieces` of them (an even count), and is cut in place.
// Stores the chosen names, joined by the file-list delimiter, as a wide text; an empty one after Cancel, with 9999.
// True when the result was stored.
bool ComShellFileDialog(Context& ctx, CWStr title, CWStr folder, std::wstring& filters, int32_t pieces, CWStr fileName,
                        int32_t mode, ValueCell& result);

}  // namespace tav
