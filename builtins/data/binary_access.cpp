// Reading and writing a binary buffer: integers, floats, texts and hexadecimal, and the operations between two
// buffers. Every range is checked in 64 bits, and the end of data rises only once all checks have passed.
#include "base/number_text.h"
#include "builtins/data/binary_buffer.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/upcalls.h"

namespace tav {

namespace {

// The checks of every fixed-width access: a negative offset, then one whose width runs past the buffer.
bool CheckAccess(Context& ctx, const BinarySlot& slot, int32_t offset, int width) {
    if (offset < 0 || offset > INT32_MAX - width) return ctx.Fail(Error::BinaryBadOffset);
    if (offset + width > slot.size) return ctx.Fail(Error::BinaryPeekBeyondEnd);
    return true;
}

uint32_t ReadLittleEndian(const uint8_t* at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

void WriteLittleEndian(uint8_t* at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i, value >>= 8) at[i] = static_cast<uint8_t>(value);
}

// The values that a poke of that width takes: both signs of its bytes, with the one exception of -128.
bool PokeInRange(int32_t value, int width) {
    switch (width) {
        case 1: return value >= -256 && value <= 255;
        case 2: return value >= -65536 && value <= 65535;
        default: return true;
    }
}

}  // namespace

int32_t BinaryPeekPokeIncr(Context& ctx, int32_t handle, bool poke, int32_t offset, int32_t value, bool increment,
                           int width) {
    if (width != 1 && width != 2 && width != 4) {
        MessageBoxOrLog(ctx, ctx.host.window, "Invalid case in BinaryPeek/Poke/Incr", "TAV Internal Error",
                        MB_OK | MB_ICONSTOP);
        return ctx.Fail(Error::Internal);
    }
    BinarySlot* slot = FindBuffer(ctx, handle);
    if (!slot || !CheckAccess(ctx, *slot, offset, width)) return 0;
    if (poke && !PokeInRange(value, width)) return ctx.Fail(Error::BinaryPokeOutOfRange);
    slot->Cover(int64_t{offset} + width);
    uint8_t* at = slot->data + offset;
    const uint32_t stored = ReadLittleEndian(at, width);
    const auto current = static_cast<int32_t>(stored);  // 1 and 2 bytes unsigned, 4 bytes signed
    if (poke) {
        WriteLittleEndian(at, static_cast<uint32_t>(value), width);
        return current;
    }
    if (increment) {
        const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(current) + 1);
        WriteLittleEndian(at, static_cast<uint32_t>(next), width);
        return next;
    }
    return current;
}

bool BinaryPeekPoke8(Context& ctx, Value* result, int32_t handle, int32_t offset, const Value* value) {
    BinarySlot* slot = FindBuffer(ctx, handle);
    if (!slot || !CheckAccess(ctx, *slot, offset, 8)) return false;
    std::optional<int64_t> replacement;
    if (value) {
        replacement = ConvertToInt64(ctx, *value, true);
        if (!replacement) return ctx.FailUnlessFailed(Error::InvalidValue);
    }
    slot->Cover(int64_t{offset} + 8);
    uint8_t* at = slot->data + offset;
    int64_t previous;
    memcpy(&previous, at, 8);
    if (result && !SetText(ctx, *result, Int64ToString(previous))) return false;
    if (replacement) memcpy(at, &*replacement, 8);
    return true;
}

bool BinaryPeekPokeFlt(Context& ctx, int32_t handle, bool poke, int32_t offset, double value, bool increment,
                       Value& result) {
    BinarySlot* slot = FindBuffer(ctx, handle);
    if (!slot || !CheckAccess(ctx, *slot, offset, 8)) return false;
    slot->Cover(int64_t{offset} + 8);
    uint8_t* at = slot->data + offset;
    double current;
    memcpy(&current, at, 8);
    if (poke) {
        memcpy(at, &value, 8);
    } else if (increment) {
        current += 1.0;
        memcpy(at, &current, 8);
    }
    SetFloat(ctx, result, current);
    return true;
}

namespace {

// What a peek of text may copy: from the offset up to the end of data, at most maxSize bytes. Null with 2331.
std::optional<std::span<const uint8_t>> PeekRange(Context& ctx, BinarySlot& slot, int32_t offset, int32_t maxSize,
                                                  bool setEnd, bool wide) {
    if (offset < 0 || maxSize < 0) return ctx.Fail(Error::BinaryPeekStrBeyondEnd), std::nullopt;
    if (wide && maxSize % 2) return ctx.Fail(Error::PeekStrWOddSize), std::nullopt;
    if (setEnd) {
        if (int64_t{offset} + maxSize > slot.size) return ctx.Fail(Error::BinaryPeekStrBeyondEnd), std::nullopt;
        slot.endOfData = offset + maxSize;
    }
    if (offset == slot.endOfData && maxSize == 0) return std::span<const uint8_t>();
    if (offset >= slot.size) return ctx.Fail(Error::BinaryPeekStrBeyondEnd), std::nullopt;
    const int64_t available = std::max<int64_t>(0, slot.endOfData - int64_t{offset});
    const auto length = static_cast<size_t>(std::min<int64_t>(available, maxSize));
    if (wide && length % 2) return ctx.Fail(Error::PeekStrWOddText), std::nullopt;
    return std::span<const uint8_t>(slot.data + offset, length);
}

}  // namespace

bool BinaryPeekStr(Context& ctx, Value& result, int32_t handle, int32_t offset, int32_t maxSize, bool setEnd) {
    BinarySlot* slot = FindBuffer(ctx, handle);
    if (!slot) return false;
    const auto range = PeekRange(ctx, *slot, offset, maxSize, setEnd, false);
    if (!range) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(range->data()), range->size());
    return SetText(ctx, result, bytes.substr(0, bytes.find('\0')));
}

bool BinaryPeekStrW(Context& ctx, Value& result, int32_t handle, int32_t offset, int32_t maxSize, bool bigEndian,
                    bool setEnd) {
    BinarySlot* slot = FindBuffer(ctx, handle);
    if (!slot) return false;
    const auto range = PeekRange(ctx, *slot, offset, maxSize, setEnd, true);
    if (!range) return false;
    std::wstring text(range->size() / 2, 0);
    memcpy(text.data(), range->data(), range->size());
    text.resize(std::min(text.size(), text.find(L'\0')));
    if (bigEndian) {
        for (wchar_t& unit : text) unit = static_cast<wchar_t>(unit >> 8 | unit << 8);
    }
    return SetText(ctx, result, text);
}

namespace {

// The width of each keyword of the integer family, and what it does.
struct IntegerAccess {
    int width;
    bool poke;
    bool increment;
};

IntegerAccess IntegerAccessOf(Keyword keyword) {
    switch (keyword) {
        case Keyword::BinaryPeek2: return {2, false, false};
        case Keyword::BinaryPeek4: return {4, false, false};
        case Keyword::BinaryPoke: return {1, true, false};
        case Keyword::BinaryPoke2: return {2, true, false};
        case Keyword::BinaryPoke4: return {4, true, false};
        case Keyword::BinaryIncr: return {1, false, true};
        case Keyword::BinaryIncr2: return {2, false, true};
        case Keyword::BinaryIncr4: return {4, false, true};
        default: return {1, false, false};
    }
}

bool BinaryPeekPokeIncr(Call& call) {
    const IntegerAccess access = IntegerAccessOf(call.keyword);
    const int32_t result = BinaryPeekPokeIncr(call.ctx, call.Int(1), access.poke, call.Int(2), call.Int(3),
                                              access.increment, access.width);
    return !call.ctx.Failed() && call.Return(result);
}

bool BinaryPeekPoke8(Call& call) {
    const bool poke = call.keyword == Keyword::BinaryPoke8;
    return BinaryPeekPoke8(call.ctx, &call.result, call.Int(1), call.Int(2), poke ? &call.Arg(3) : nullptr);
}

bool BinaryPeekPokeFlt(Call& call) {
    const bool poke = call.keyword == Keyword::BinaryPokeFlt;
    const bool increment = call.keyword == Keyword::BinaryIncrFlt;
    return BinaryPeekPokeFlt(call.ctx, call.Int(1), poke, call.Int(2), call.Float(3), increment, call.result);
}

bool BinaryPeekStr(Call& call) {
    return BinaryPeekStr(call.ctx, call.result, call.Int(1), call.Int(2), call.Int(3), false);
}

bool BinaryPeekStrW(Call& call) {
    return BinaryPeekStrW(call.ctx, call.result, call.Int(1), call.Int(2), call.Int(3), call.Int(4) != 0, false);
}

bool PokeBytes(Call& call, std::span<const uint8_t> bytes) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const int32_t offset = call.Int(2);
    if (offset < 0 || int64_t{offset} + bytes.size() > slot->size) return call.Fail(Error::BinaryPokeStrOverrun);
    std::ranges::copy(bytes, slot->data + offset);
    slot->Cover(int64_t{offset} + bytes.size());
    return call.Return(bytes.size());
}

bool BinaryPokeStr(Call& call) {
    const CStr text = call.Str(3);
    return PokeBytes(call, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

bool BinaryPokeStrW(Call& call) {
    std::wstring text(call.Wide(3));
    if (call.Int(4) != 0) {
        for (wchar_t& unit : text) unit = static_cast<wchar_t>(unit >> 8 | unit << 8);
    }
    return PokeBytes(call, {reinterpret_cast<const uint8_t*>(text.data()), text.size() * 2});
}

bool BinaryPeekHex(Call& call) {
    const BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const int32_t offset = call.Int(2);
    const int32_t count = call.Int(3);
    if (offset < 0) return call.Fail(Error::BinaryBadOffset);
    if (offset >= slot->endOfData) return call.Fail(Error::BinaryOffsetBeyondData);
    if (count < 0) return call.Fail(Error::BinaryBadCount);
    if (int64_t{offset} + count > slot->endOfData) return call.Fail(Error::BinaryCountBeyondData);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * static_cast<size_t>(count));
    for (const uint8_t byte : slot->Bytes().subspan(offset, count)) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return call.Return(text);
}

constexpr bool IsHexSeparator(char c) { return c == '\n' || c == '\r' || c == ' '; }

// The bytes of pairs of hexadecimal digits, which separators may divide but not split. Nothing for a bad text.
std::optional<std::string> DecodeSeparatedHex(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        if (IsHexSeparator(text[i])) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || !IsHexDigit(text[i]) || !IsHexDigit(text[i + 1])) return std::nullopt;
        bytes += static_cast<char>(ParseRadix(text.substr(i, 2), 16));
        i += 2;
    }
    return bytes;
}

bool BinaryPokeHex(Call& call) {
    BinarySlot* slot = FindBuffer(call.ctx, call.Int(1));
    if (!slot) return false;
    const int32_t offset = call.Int(2);
    const CStr text = call.Str(3);
    if (offset < 0) return call.Fail(Error::BinaryBadOffset);
    if (offset >= slot->size) return call.Fail(Error::BinaryOffsetBeyondBuffer);
    const auto digits = std::ranges::count_if(text, [](char c) { return !IsHexSeparator(c); });
    if (digits % 2) return call.Fail(Error::BinaryPokeHexBadText);
    if (int64_t{offset} + digits / 2 > slot->size) return call.Fail(Error::BinaryPokeHexOverrun);
    const auto bytes = DecodeSeparatedHex(text);
    if (!bytes) return call.Fail(Error::BinaryPokeHexBadText);
    std::ranges::copy(*bytes, slot->data + offset);
    slot->Cover(int64_t{offset} + bytes->size());
    return call.Return(bytes->size());
}

// The two buffers of a copy, comparison or combination, both checked before anything else.
struct TwoBuffers {
    BinarySlot* target = nullptr;
    int32_t targetOffset = 0;
    BinarySlot* source = nullptr;
    int32_t sourceOffset = 0;
    int32_t count = 0;

    int64_t TargetEnd() const { return int64_t{targetOffset} + count; }
    int64_t SourceEnd() const { return int64_t{sourceOffset} + count; }
    bool OffsetBeyondSize() const { return targetOffset >= target->size || sourceOffset >= source->size; }
    bool OffsetBeyondData() const { return targetOffset >= target->endOfData || sourceOffset >= source->endOfData; }
    bool RangeBeyondSize() const { return TargetEnd() > target->size || SourceEnd() > source->size; }
    bool RangeBeyondData() const { return TargetEnd() > target->endOfData || SourceEnd() > source->endOfData; }
};

// Both handles, then the signs of the offsets and of the count.
std::optional<TwoBuffers> FindTwoBuffers(Call& call) {
    TwoBuffers buffers{FindBuffer(call.ctx, call.Int(1)), call.Int(2), nullptr, call.Int(4), call.Int(5)};
    if (!buffers.target || !(buffers.source = FindBuffer(call.ctx, call.Int(3)))) return std::nullopt;
    if (buffers.targetOffset < 0 || buffers.sourceOffset < 0) return call.Fail(Error::BinaryBadOffset), std::nullopt;
    if (buffers.count < 0) return call.Fail(Error::BinaryBadCount), std::nullopt;
    return buffers;
}

bool BinaryCopy(Call& call) {
    const auto b = FindTwoBuffers(call);
    if (!b) return false;
    if (b->OffsetBeyondSize()) return call.Fail(Error::BinaryCopyBadOffset);
    if (b->TargetEnd() > b->target->size) return call.Fail(Error::BinaryCopyNoRoom);
    if (b->SourceEnd() > b->source->size) return call.Fail(Error::BinaryCopyBeyondEnd);
    b->target->Cover(b->TargetEnd());
    // Byte by byte, first to last: a copy to a higher place in the same buffer repeats its leading bytes.
    uint8_t* to = b->target->data + b->targetOffset;
    const uint8_t* from = b->source->data + b->sourceOffset;
    for (int32_t i = 0; i < b->count; ++i) to[i] = from[i];
    return call.Return(b->count);
}

bool BinaryCompare(Call& call) {
    const auto b = FindTwoBuffers(call);
    if (!b) return false;
    if (b->OffsetBeyondSize()) return call.Fail(Error::BinaryOffsetBeyondBuffer);
    if (b->RangeBeyondSize()) return call.Fail(Error::BinaryCountBeyondBuffer);
    if (b->RangeBeyondData()) return call.Return(0);
    return call.Return(memcmp(b->target->data + b->targetOffset, b->source->data + b->sourceOffset, b->count) == 0);
}

bool BinaryAndOrXor(Call& call) {
    const auto b = FindTwoBuffers(call);
    if (!b) return false;
    if (b->OffsetBeyondSize()) return call.Fail(Error::BinaryOffsetBeyondBuffer);
    if (b->OffsetBeyondData()) return call.Fail(Error::BinaryOffsetBeyondData);
    if (b->RangeBeyondSize()) return call.Fail(Error::BinaryCountBeyondBuffer);
    if (b->RangeBeyondData()) return call.Fail(Error::BinaryCountBeyondData);
    uint8_t* to = b->target->data + b->targetOffset;
    const uint8_t* from = b->source->data + b->sourceOffset;
    for (int32_t i = 0; i < b->count; ++i) {
        switch (call.keyword) {
            case Keyword::BinaryAnd: to[i] &= from[i]; break;
            case Keyword::BinaryOr: to[i] |= from[i]; break;
            default: to[i] ^= from[i]; break;
        }
    }
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kBinaryAccessBuiltins = {
    {Keyword::BinaryPeek, BinaryPeekPokeIncr},   {Keyword::BinaryPeek2, BinaryPeekPokeIncr},
    {Keyword::BinaryPeek4, BinaryPeekPokeIncr},  {Keyword::BinaryPoke, BinaryPeekPokeIncr},
    {Keyword::BinaryPoke2, BinaryPeekPokeIncr},  {Keyword::BinaryPoke4, BinaryPeekPokeIncr},
    {Keyword::BinaryIncr, BinaryPeekPokeIncr},   {Keyword::BinaryIncr2, BinaryPeekPokeIncr},
    {Keyword::BinaryIncr4, BinaryPeekPokeIncr},  {Keyword::BinaryPeek8, BinaryPeekPoke8},
    {Keyword::BinaryPoke8, BinaryPeekPoke8},     {Keyword::BinaryPeekFlt, BinaryPeekPokeFlt},
    {Keyword::BinaryPokeFlt, BinaryPeekPokeFlt}, {Keyword::BinaryIncrFlt, BinaryPeekPokeFlt},
    {Keyword::BinaryPeekStr, BinaryPeekStr},     {Keyword::BinaryPeekStrW, BinaryPeekStrW},
    {Keyword::BinaryPokeStr, BinaryPokeStr},     {Keyword::BinaryPokeStrW, BinaryPokeStrW},
    {Keyword::BinaryPeekHex, BinaryPeekHex},     {Keyword::BinaryPokeHex, BinaryPokeHex},
    {Keyword::BinaryCopy, BinaryCopy},           {Keyword::BinaryCompare, BinaryCompare},
    {Keyword::BinaryAnd, BinaryAndOrXor},        {Keyword::BinaryOr, BinaryAndOrXor},
    {Keyword::BinaryXor, BinaryAndOrXor},
};

}  // namespace tav
