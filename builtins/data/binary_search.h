// The search that the tag walk shares with the index built-ins.
#pragma once

#include "builtins/data/binary_buffer.h"

namespace tav {

// The first occurrence of the text, ignoring case, that starts at or after `offset` and ends within the data; -1
// when there is none or the offset lies outside the buffer. A free slot sets 3023 and gives -1.
int64_t BinaryFindTextNc(Context& ctx, int slotIndex, int64_t offset, std::string_view text);

}  // namespace tav
