// The process-wide random generator. A script that seeds it gets the same sequence everywhere, so it is our own and
// not the runtime's, whose state the host shares.
#pragma once

#include <cstdint>

namespace tav {

inline constexpr int kMaxRandomDraw = 0x7FFF;

void SeedRandom(uint32_t seed);
void SeedRandomFromClock();
int DrawRandom();

}  // namespace tav
