// A total of bytes as the size built-ins answer it: with format 1 the exact 64-bit sum as decimal text, otherwise an
// integer while it fits and a float beyond. The sum is kept both ways, so that format 1 never goes through a double.
#pragma once

#include "base/number_text.h"
#include "engine/builtin.h"
#include "engine/conversions.h"

namespace tav {

struct ByteTotal {
    uint64_t exact = 0;
    double approximate = 0;

    void Add(uint64_t size) {
        exact += size;
        approximate += static_cast<double>(size);
    }
};

inline bool ReturnByteTotal(Call& call, const ByteTotal& total, int32_t format) {
    if (format == 1) return call.Return(std::string_view(Int64ToString(static_cast<int64_t>(total.exact))));
    SetFloat(call.ctx, call.result, total.approximate);
    ConvertToInt(call.ctx, call.result, true);
    return !call.ctx.Failed();
}

}  // namespace tav
