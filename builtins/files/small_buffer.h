// A scratch byte buffer that keeps sizes up to 128 bytes inline and goes to the heap beyond, for texts converted on
// the way to a system call.
#pragma once

#include <array>
#include <memory>
#include <new>

#include "base/scope.h"

namespace tav {

class CSmallBuffer : Pinned {
public:
    static constexpr size_t kInlineSize = 128;

    // Room for `size` bytes, which replaces what the buffer held; null when the heap has none.
    char* Reserve(size_t size) {
        heap_.reset();
        data_ = inline_.data();
        if (size > kInlineSize) {
            heap_.reset(new (std::nothrow) char[size]);
            data_ = heap_.get();
        }
        return data_;
    }
    char* data() const { return data_; }

private:
    std::array<char, kInlineSize> inline_{};
    std::unique_ptr<char[]> heap_;
    char* data_ = inline_.data();
};

}  // namespace tav
