#include "base/random.h"

#include <ctime>

#include "base/win32.h"

namespace tav {
namespace {

uint32_t g_state = 1;

}  // namespace

void SeedRandom(uint32_t seed) { g_state = seed; }

void SeedRandomFromClock() {
    // 1 is the state of a generator that was never seeded.
    do {
        const DWORD ticks = GetTickCount();
        g_state = static_cast<uint32_t>(ticks ? _time64(nullptr) % ticks : _time64(nullptr));
    } while (g_state == 1);
}

int DrawRandom() {
    g_state = g_state * 214013 + 2531011;
    return (g_state >> 16) & kMaxRandomDraw;
}

}  // namespace tav
