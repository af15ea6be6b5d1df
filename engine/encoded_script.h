// Encoded script files. The encoding keeps a script from casual eyes; it is not encryption.
//
//   type 1, 2   the type; a check value of 16 or 32 bits; a mixing byte; two bytes; ";E" and any text; a byte 1; the
//   body type 3      the type; then the text with the halves of each byte exchanged
//
// Type 2 also needs an authorization code, which the user is asked for.
#pragma once

#include "engine/context.h"

namespace tav {

enum EncodingType : char { kEncodedPlain = 1, kEncodedWithCode = 2, kEncodedSwapped = 3 };

// The constants of the format; the tool that encodes scripts uses the same. The seed of the check value is message
// EncodingSeed.
struct EncodingFormat {
    static constexpr size_t kChunkSize = 1024;
    static constexpr size_t kPlainModulus = 251;
    static constexpr size_t kCodeModulus = 239;
    static constexpr uint8_t kCheckMask = 0x5A;
};

constexpr bool IsEncodedScript(std::string_view bytes) {
    return !bytes.empty() && bytes[0] >= kEncodedPlain && bytes[0] <= kEncodedSwapped;
}

constexpr char SwapHalves(char byte) { return static_cast<char>(byte << 4 | static_cast<uint8_t>(byte) >> 4); }

// In place; the header becomes a comment. A failure has been shown when this returns false. A file of type 2 makes
// the first ask the user for its authorization code.
bool DecodeEncodedScript(Context& ctx, std::span<char> bytes);
bool DecodeEncodedScript(Context& ctx, std::span<char> bytes, std::string_view code);

}  // namespace tav
