// A quicksort with an explicit stack and median-of-three pivots, with insertion sort for short ranges. The order of
// equal keys depends on these exact steps, and sorted files rely on it, so they are kept as they are.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/win32.h"
#include "builtins/data/binary_records.h"

namespace tav {
namespace {

constexpr size_t kInsertionLimit = 7;

using Comparator = int (*)(const void* a, const void* b);

const uint8_t* KeyOf(const void* element) {
    const uint8_t* key;
    memcpy(&key, element, sizeof key);
    return key;
}

template <class Unsigned>
int CompareUnsigned(const void* a, const void* b) {
    Unsigned x, y;
    memcpy(&x, KeyOf(a), sizeof x);
    memcpy(&y, KeyOf(b), sizeof y);
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareRecStrings(const void* a, const void* b) {
    const auto* x = reinterpret_cast<const char*>(KeyOf(a));
    const auto* y = reinterpret_cast<const char*>(KeyOf(b));
    const int order = lstrcmpiA(x, y);
    return order ? order : lstrcmpA(x, y);
}

int CompareRecDoubles(const void* a, const void* b) {
    double x, y;
    memcpy(&x, KeyOf(a), sizeof x);
    memcpy(&y, KeyOf(b), sizeof y);
    return x < y ? -1 : x > y ? 1 : 0;
}

Comparator ComparatorOf(int keyType) {
    switch (keyType) {
        case kKeyText: return CompareRecStrings;
        case kKeyByte: return CompareUnsigned<uint8_t>;
        case kKeyWord: return CompareUnsigned<uint16_t>;
        case kKeyDword: return CompareUnsigned<uint32_t>;
        case kKeyDouble: return CompareRecDoubles;
        default: return nullptr;
    }
}

class Sorter {
public:
    Sorter(uint8_t* base, size_t width, bool ascending, Comparator compare)
        : base_(base), width_(width), ascending_(ascending), compare_(compare), spare_(width) {}

    void Sort(size_t count) {
        struct Range {
            size_t first, count;
        };
        std::vector<Range> stack;
        Range range{0, count};
        for (;;) {
            while (range.count > kInsertionLimit) {
                const size_t pivot = Partition(range.first, range.count);
                const Range left{range.first, pivot - range.first};
                const Range right{pivot + 1, range.first + range.count - pivot - 1};
                const bool leftLarger = left.count >= right.count;
                stack.push_back(leftLarger ? left : right);
                range = leftLarger ? right : left;
            }
            InsertionSort(range.first, range.count);
            if (stack.empty()) return;
            range = stack.back();
            stack.pop_back();
        }
    }

private:
    uint8_t* At(size_t i) const { return base_ + i * width_; }
    int Compare(size_t i, size_t j) const { return ascending_ ? compare_(At(i), At(j)) : compare_(At(j), At(i)); }
    void Swap(size_t i, size_t j) {
        if (i == j) return;
        memcpy(spare_.data(), At(i), width_);
        memcpy(At(i), At(j), width_);
        memcpy(At(j), spare_.data(), width_);
    }

    // Gives where the pivot ends up: all before it compare at most equal, all after it at least equal.
    size_t Partition(size_t first, size_t count) {
        const size_t last = first + count - 1;
        Swap(first, first + count / 2);
        if (Compare(first + 1, last) > 0) Swap(first + 1, last);
        if (Compare(first, last) > 0) Swap(first, last);
        if (Compare(first + 1, first) > 0) Swap(first + 1, first);
        size_t left = first + 1;
        size_t right = last;
        for (;;) {
            while (Compare(left, first) < 0) ++left;
            while (Compare(right, first) > 0) --right;
            if (left >= right) break;
            Swap(left++, right--);
        }
        Swap(first, right);
        return right;
    }

    void InsertionSort(size_t first, size_t count) {
        for (size_t i = first + 1; i < first + count; ++i) {
            for (size_t j = i; j > first && Compare(j - 1, j) > 0; --j) Swap(j - 1, j);
        }
    }

    uint8_t* base_;
    size_t width_;
    bool ascending_;
    Comparator compare_;
    std::vector<uint8_t> spare_;
};

}  // namespace

void SortRecords(void* array, size_t count, size_t width, bool ascending, int keyType) {
    const Comparator compare = ComparatorOf(keyType);
    if (!compare || count < 2) return;
    Sorter(static_cast<uint8_t*>(array), width, ascending, compare).Sort(count);
}

}  // namespace tav
