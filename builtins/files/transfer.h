// Copying, moving and appending files as a whole, with the overwrite question and the room check.
#pragma once

#include "engine/context.h"

namespace tav {

// FileCopy, FileMove, FileAppend and their Attr forms (`keyword` tells which); also the fallback move of
// IntControl. 1 when every file went well, 0 otherwise; a failure of one file leaves its error.
int32_t FileCopyMoveAppend(Context& ctx, Keyword keyword, std::wstring_view sources, std::wstring_view target,
                           bool warning, std::string_view letters = {});

// Whether the target's drive has room for what the copy adds; true when the drive cannot be asked.
bool CheckTargetSpace(Context& ctx, const std::wstring& source, const std::wstring& target, bool append);

// The free clusters of the drive cover `bytes` rounded up to whole clusters, or the drive cannot be asked.
bool DiskHasRoomFor(const std::wstring& root, uint64_t bytes);

}  // namespace tav
