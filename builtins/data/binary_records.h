// The record sorter that BinarySort uses, over any array of elements whose first word points at a key.
#pragma once

#include <cstddef>

namespace tav {

// The key types, as the flags of BinarySort name them.
enum SortKeyType : int { kKeyText = 0, kKeyByte = 1, kKeyWord = 2, kKeyDword = 4, kKeyDouble = 8 };

// Sorts in place; not stable. Text keys compare without case first, then with it; the others unsigned, and doubles
// so that NaN equals everything. Any other key type leaves the array as it is.
void SortRecords(void* array, size_t count, size_t width, bool ascending, int keyType);

}  // namespace tav
