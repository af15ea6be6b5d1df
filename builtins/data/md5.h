// The MD5 message digest of RFC 1321.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tav {

struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];  // bits, low word first
    uint8_t buffer[64];
};

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, std::span<const uint8_t> input);
// Writes the digest and clears the whole context.
void MD5Final(std::array<uint8_t, 16>& digest, MD5Context& context);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

}  // namespace tav
