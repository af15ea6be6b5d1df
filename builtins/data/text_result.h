// Writing a text result of a size known beforehand straight into the string heap, without a work copy.
#pragma once

#include "builtins/data/text_traits.h"
#include "engine/builtin.h"

namespace tav {

// The result cell becomes a text of exactly the units opened; the caller puts exactly that many.
template <class Char>
class HeapText : Pinned {
public:
    // False, with OutOfStringMemory, when the heap cannot hold it.
    bool Open(Call& call, uint64_t units) {
        next_ = AllocateText<Char>(call.ctx, call.result, units);
        return next_ != nullptr;
    }

    void Put(TextView<Char> text) { next_ = std::copy(text.begin(), text.end(), next_); }

    // The pattern over and over, cut to exactly `chars` characters.
    void Repeat(TextView<Char> pattern, uint64_t chars) {
        const size_t patternChars = CountChars(pattern);
        for (uint64_t whole = chars / patternChars; whole > 0; --whole) Put(pattern);
        Put(FirstChars(pattern, chars % patternChars));
    }

private:
    Char* next_ = nullptr;
};

}  // namespace tav
