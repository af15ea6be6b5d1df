// A binary buffer as a table of fixed-size records: a hash table keyed by text, and sorting by a key field. Both
// work on the whole buffer, not only up to the end of data, and change nothing when they fail.
#include "builtins/data/binary_records.h"

#include "builtins/data/binary_buffer.h"
#include "engine/builtin.h"

namespace tav {
namespace {

// The layout that both built-ins check, in this order.
struct RecordLayout {
    int32_t recordSize;
    int32_t keyOffset;
    int32_t keySize;
};

bool CheckLayout(Context& ctx, const BinarySlot& slot, const RecordLayout& layout, bool textKey, int64_t keyWidth) {
    if (layout.recordSize <= 0) return ctx.Fail(Error::RecordBadSize);
    if (layout.keyOffset < 0) return ctx.Fail(Error::RecordBadKeyOffset);
    if (textKey && layout.keySize <= 0) return ctx.Fail(Error::RecordBadKeySize);
    if (layout.keyOffset + keyWidth > layout.recordSize) return ctx.Fail(Error::RecordKeyBeyondEnd);
    if (slot.size < layout.recordSize) return ctx.Fail(Error::RecordLargerThanBuffer);
    return true;
}

// Stored files rely on this start: it is taken from the key's bytes as written, though keys compare without case.
uint32_t HashRecKey(std::string_view key) {
    int32_t h = 0;
    for (const char c : key) h = static_cast<int32_t>(static_cast<int8_t>(c) + 2 * static_cast<uint32_t>(h));
    return static_cast<uint32_t>(h);
}

bool BinaryHashRec(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const RecordLayout layout{call.Int(2), call.Int(3), call.Int(4)};
    if (!CheckLayout(call.ctx, *slot, layout, true, layout.keySize)) return false;
    const CStr key = call.Str(5);
    if (key.empty()) return call.Fail(Error::RecordKeyMissing);
    if (key.size() > static_cast<size_t>(layout.keySize)) return call.Fail(Error::RecordKeyTooLong);

    const uint32_t records = slot->size / layout.recordSize;
    const uint32_t start = records > 1 ? HashRecKey(key) % (records - 1) : 0;
    std::string field;
    try {
        field.reserve(layout.keySize + 1);
    } catch (const std::bad_alloc&) {
        return call.Fail(Error::RecordNoMemory);
    }
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t record = (start + i) % records;
        uint8_t* at = slot->data + int64_t{record} * layout.recordSize + layout.keyOffset;
        bool found = *at == 0;
        if (found) {
            CopyBytes(at, key.c_str(), std::min<size_t>(key.size() + 1, layout.keySize));
        } else {
            field.assign(reinterpret_cast<const char*>(at), layout.keySize);
            found = lstrcmpiA(field.c_str(), key.c_str()) == 0;
        }
        if (found) {
            slot->endOfData = slot->size;
            return call.Return(record * layout.recordSize);
        }
    }
    return call.Fail(Error::RecordBufferFull);
}

// The lowest type bit that is set, else a text key.
int KeyTypeOf(int32_t flags) {
    for (const int type : {kKeyByte, kKeyWord, kKeyDword, kKeyDouble}) {
        if (flags & type) return type;
    }
    return kKeyText;
}

constexpr int32_t kDescending = 16;

// One record to be sorted: the first word points at its key, as SortRecords expects.
struct SortEntry {
    const uint8_t* key;
    uint32_t record;
};

bool BinarySort(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const RecordLayout layout{call.Int(2), call.Int(3), call.Int(4)};
    const int32_t flags = call.Int(5);
    const int keyType = KeyTypeOf(flags);
    const int64_t keyWidth = keyType == kKeyText ? layout.keySize : keyType;
    if (!CheckLayout(call.ctx, *slot, layout, keyType == kKeyText, keyWidth)) return false;

    const uint32_t records = slot->size / layout.recordSize;
    // Text keys are copied with a terminator, each in a slot rounded up to four bytes.
    const int64_t keySlot = keyType == kKeyText ? (keyWidth + 4) & ~int64_t{3} : keyWidth;
    const WorkBlock copy(slot->size);
    const WorkBlock keys(keySlot * records);
    const std::unique_ptr<SortEntry[]> entries(new (std::nothrow) SortEntry[records]);
    if (!copy || !keys || !entries) return call.Fail(Error::RecordNoMemory);
    for (uint32_t i = 0; i < records; ++i) {
        uint8_t* key = keys.get() + i * keySlot;
        CopyBytes(key, slot->data + int64_t{i} * layout.recordSize + layout.keyOffset, keyWidth);
        entries[i] = {key, i};
    }
    SortRecords(entries.get(), records, sizeof(SortEntry), !(flags & kDescending), keyType);

    const size_t wholeRecords = size_t{records} * layout.recordSize;
    for (uint32_t i = 0; i < records; ++i) {
        CopyBytes(copy.get() + size_t{i} * layout.recordSize,
                  slot->data + size_t{entries[i].record} * layout.recordSize, layout.recordSize);
    }
    CopyBytes(slot->data, copy.get(), wholeRecords);
    slot->Cover(wholeRecords);
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kBinaryRecordBuiltins = {
    {Keyword::BinaryHashRec, BinaryHashRec},
    {Keyword::BinarySort, BinarySort},
};

}  // namespace tav
