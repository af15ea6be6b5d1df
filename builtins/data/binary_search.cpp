// Searching a binary buffer's data for text or bytes, counting and replacing occurrences. Binary data are compared
// byte by byte, without double-byte stepping; ignoring case compares the upper-case forms of single bytes.
#include "builtins/data/binary_search.h"

#include "base/number_text.h"
#include "engine/builtin.h"

namespace tav {
namespace {

using Bytes = std::span<const uint8_t>;

Bytes BytesOf(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

bool SameByte(uint8_t a, uint8_t b, bool matchCase) {
    return a == b || (!matchCase && ToUpper(static_cast<char>(a)) == ToUpper(static_cast<char>(b)));
}

bool MatchesAt(const uint8_t* at, Bytes needle, bool matchCase) {
    for (size_t i = 0; i < needle.size(); ++i) {
        if (!SameByte(at[i], needle[i], matchCase)) return false;
    }
    return true;
}

constexpr int64_t kAbsent = -1;

// Forwards, a match must lie within the end of data; backwards, it must end at `offset` at the latest, and the end
// of data plays no part. An empty needle finds the next byte that is not zero. The caller has checked the offset.
int64_t SearchBytes(const BinarySlot& slot, int64_t offset, Bytes needle, bool backwards, bool matchCase) {
    const auto n = static_cast<int64_t>(needle.size());
    const uint8_t* data = slot.data;
    if (n == 0) {
        if (backwards) {
            for (int64_t p = offset; p >= 0; --p) {
                if (data[p]) return p;
            }
        } else {
            for (int64_t p = offset; p < slot.endOfData; ++p) {
                if (data[p]) return p;
            }
        }
        return kAbsent;
    }
    if (backwards) {
        for (int64_t p = offset - n + 1; p >= 0; --p) {
            if (MatchesAt(data + p, needle, matchCase)) return p;
        }
        return kAbsent;
    }
    if (offset + n > slot.endOfData) return kAbsent;
    if (matchCase) {
        // The common case, on long data: let memchr find each candidate.
        const uint8_t* last = data + slot.endOfData - n;
        for (const uint8_t* at = data + offset; at <= last; ++at) {
            at = static_cast<const uint8_t*>(memchr(at, needle[0], last - at + 1));
            if (!at) break;
            if (memcmp(at, needle.data(), n) == 0) return at - data;
        }
        return kAbsent;
    }
    for (int64_t p = offset; p + n <= slot.endOfData; ++p) {
        if (MatchesAt(data + p, needle, false)) return p;
    }
    return kAbsent;
}

// The checks that every index search makes of its offset.
bool CheckSearchOffset(Context& ctx, const BinarySlot& slot, int32_t offset) {
    if (offset < 0) return ctx.Fail(Error::BinaryBadOffset);
    if (offset >= slot.size) return ctx.Fail(Error::BinaryIndexBeyondEnd);
    return true;
}

bool BinaryIndex(Call& call) {
    const BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot || !CheckSearchOffset(call.ctx, *slot, call.Int(2))) return false;
    const bool extended = call.keyword == Keyword::BinaryIndexEx;
    const bool matchCase = extended ? call.Int(5) != 0 : call.keyword == Keyword::BinaryIndex;
    const int64_t found = SearchBytes(*slot, call.Int(2), BytesOf(call.Str(3)), call.Int(4) != 0, matchCase);
    return call.Return(found == kAbsent && !extended ? 0 : found);
}

// Pairs of hexadecimal digits of either case, nothing between them.
std::optional<std::string> DecodeHex(std::string_view text) {
    if (text.size() % 2 || !std::ranges::all_of(text, [](char c) { return IsHexDigit(c); })) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) bytes += static_cast<char>(ParseRadix(text.substr(i, 2), 16));
    return bytes;
}

// The item is hexadecimal text, or the handle of a buffer whose data are sought.
bool BinaryIndexBin(Call& call) {
    const BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    const int32_t offset = call.Int(2);
    if (!slot || !CheckSearchOffset(call.ctx, *slot, offset)) return false;
    const Value& item = call.Arg(3);
    std::string decoded;
    Bytes needle;
    if (item.Has(VF_STRING)) {
        const CStr text = TextOf(call.ctx, item);
        if (text.empty()) return call.Return(offset);
        auto bytes = DecodeHex(text);
        if (!bytes) return call.Fail(Error::BinaryIndexBinBadHex);
        decoded = std::move(*bytes);
        needle = BytesOf(decoded);
    } else if (IsBinaryHandleValue(item)) {
        const BinarySlot* other = FindBuffer(call.ctx, item.integer);
        if (!other) return false;
        if (other->endOfData == 0) return call.Return(offset);
        needle = other->Data();
    } else {
        return call.Fail(Error::BinaryIndexBinBadItem);
    }
    return call.Return(SearchBytes(*slot, offset, needle, call.Int(4) != 0, call.Int(5) != 0));
}

// Occurrences that begin between start and end and lie within the end of data, without overlaps.
bool BinaryStrCnt(Call& call) {
    const BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    int64_t start = call.Int(2);
    int64_t end = call.Int(3);
    if (start < 0 || end < 0) return call.Fail(Error::BinaryIndexBeyondEnd);
    if (end < start) std::swap(start, end);
    if (end >= slot->size) return call.Fail(Error::BinaryIndexBeyondEnd);
    if (end >= slot->endOfData) return call.Fail(Error::BinaryOffsetBeyondData);
    const Bytes needle = BytesOf(call.Str(4));
    const auto n = static_cast<int64_t>(needle.size());
    int32_t count = 0;
    for (int64_t p = start; n > 0 && p <= end;) {
        if (p + n <= slot->endOfData && MatchesAt(slot->data + p, needle, true)) {
            ++count;
            p += n;
        } else {
            ++p;
        }
    }
    return call.Return(count);
}

// The data rewritten in a scratch block first, so that a replacement that would not fit changes nothing. An empty
// old text stands for a zero byte.
bool BinaryReplace(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const Bytes old = BytesOf(call.Str(2));
    const Bytes replacement = BytesOf(call.Str(3));
    const bool matchCase = call.Int(4) != 0;
    const WorkBlock work(slot->size);
    if (!work) return call.Fail(Error::NoMemory);
    const int64_t end = slot->endOfData;
    int64_t written = 0;
    int32_t count = 0;
    for (int64_t p = 0; p < end;) {
        const uint8_t* at = slot->data + p;
        const int64_t length = old.empty() ? (*at == 0) : int64_t(old.size());
        const bool match = old.empty() ? length == 1 : p + length <= end && MatchesAt(at, old, matchCase);
        if (!match) {
            work.get()[written++] = *at;
            ++p;
            continue;
        }
        // What is written so far, the new text and everything behind the match must fit.
        if (written + int64_t(replacement.size()) + (end - p - length) > slot->size) {
            return call.Fail(Error::BinaryReplaceOverrun);
        }
        std::ranges::copy(replacement, work.get() + written);
        written += replacement.size();
        p += length;
        ++count;
    }
    ZeroBytes(slot->data, slot->size);
    CopyBytes(slot->data, work.get(), written);
    slot->endOfData = static_cast<int32_t>(written);
    return call.Return(count);
}

}  // namespace

int64_t BinaryFindTextNc(Context& ctx, int slotIndex, int64_t offset, std::string_view text) {
    if (slotIndex < 0 || slotIndex >= kBinarySlots || !ctx.binary->slots[slotIndex].InUse()) {
        ctx.Fail(Error::BinaryBadHandle);
        return kAbsent;
    }
    const BinarySlot& slot = ctx.binary->slots[slotIndex];
    if (offset < 0 || offset >= slot.size || offset + int64_t(text.size()) > slot.endOfData) return kAbsent;
    return SearchBytes(slot, offset, BytesOf(text), false, false);
}

extern const BuiltinTable kBinarySearchBuiltins = {
    {Keyword::BinaryIndex, BinaryIndex},   {Keyword::BinaryIndexEx, BinaryIndex},
    {Keyword::BinaryIndexNc, BinaryIndex}, {Keyword::BinaryIndexBin, BinaryIndexBin},
    {Keyword::BinaryStrCnt, BinaryStrCnt}, {Keyword::BinaryReplace, BinaryReplace},
};

}  // namespace tav
