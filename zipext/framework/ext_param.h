// The typed view of one argument of the current call, with the checks that the functions make before they work.
// A failed check answers false and leaves the number of the message to return in `error`.
#pragma once

#include <string_view>

#include "zipext/framework/extender.h"

namespace tav::ext {

class CExtParam {
public:
    enum Flags : uint32_t { kPresent = 1, kInteger = 2, kString = 4, kArray = 8 };

    // Argument `index`, counted from 1, of the `count` records.
    CExtParam(int32_t index, const ExtenderValue* records, int32_t count);
    virtual ~CExtParam() = default;

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    std::string_view Text() const { return text ? std::string_view(text) : std::string_view(); }

    // Every character is one of `allowed`; an absent text passes.
    bool CheckOptionLetters(std::string_view allowed);
    // min <= length <= max; an absent text fails with `failure`.
    bool CheckLength(size_t min, size_t max, int32_t failure);
    // An integer, or a text that IsSignedDecimal takes, whose value is then kept.
    bool IsInteger();
    int32_t GetInteger();
    // The text is exactly "*.*".
    bool IsAllFiles();

    uint32_t flags = 0;
    int32_t index;
    const char* text = nullptr;
    int32_t value = 0;
    const ExtenderValue* record = nullptr;
    uint32_t error = 0;

private:
    bool Fail(uint32_t number) {
        error = number;
        return false;
    }
};

}  // namespace tav::ext
