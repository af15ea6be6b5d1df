// The clipboard as the binary buffers use it: any format, as bytes. The text built-ins are in clipboard.cpp too; all
// of them open the clipboard the same way, trying again each second for half a minute while another program holds it.
#pragma once

#include <span>

#include "engine/context.h"

namespace tav {

// The bytes of a clipboard format: up to the terminator for the three text formats, the whole block for any other.
// Copied to the start of `room` unless it is null, which asks for the length alone. Gives the length, 0 when the
// clipboard is empty, or nothing with an error (1559 to 1563).
std::optional<int32_t> ClipboardToBytes(Context& ctx, UINT format, std::span<uint8_t>* room);

// Gives the clipboard the bytes in that format, with a terminator for the text formats; empties it first unless
// `add`. No bytes only empty it. False with an error (1559, 1564, 1565).
bool BytesToClipboard(Context& ctx, UINT format, std::span<const uint8_t> bytes, bool add);

}  // namespace tav
