// Random: a whole number from 0 to n, from three draws of the process-wide generator.
#include "base/random.h"
#include "engine/builtin.h"

namespace tav {
namespace {

bool Random(Call& call) {
    const int32_t most = call.Int(1);
    if (most <= 0) return call.Return(0);
    const uint32_t low = DrawRandom();
    const uint32_t middle = DrawRandom();
    const uint32_t high = DrawRandom();
    const uint32_t bits = low | middle << 15 | (high & 3) << 30;
    // A set top bit is spread over the upper half as 0x7FFFFFFF, so the wide value is never negative.
    const int64_t wide = bits & 0x80000000u ? int64_t{0x7FFFFFFF} << 32 | bits : int64_t{bits};
    const int64_t range = static_cast<int32_t>(static_cast<uint32_t>(most) + 1);
    return call.Return(static_cast<int32_t>(wide % range));
}

}  // namespace

extern const BuiltinTable kRandomBuiltins = {
    {Keyword::Random, Random},
};

}  // namespace tav
